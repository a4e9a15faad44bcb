// The certificate read as its reader reads it: the page rendered by
// poppler's tools, its text extracted with pdftotext.
#include "RecordSample.h"

#include "Vane.h"
#include "certificate/Certificate.h"
#include "certificate/CertificateTable.h"
#include "verify/RecordJson.h"
#include "verify/ReferencePoints.h"
#include "verify/SaveWhole.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace {

// A run of `points` against a vane with known errors; `failAt` reads 4°
// off at that step, `skip` is skipped.
verify::VerificationRecord runOf(const char* points, bool bothWays, std::size_t skip,
                                 std::size_t failAt)
{
    // The sample supplies the serial, operator, line and times; its settings are partly replaced
    // and its summary wholly, so certificates from different runs share the same heading data.
    verify::VerificationRecord record = sampleRecord();
    record.settings.pointsText = points;
    // std::get throws if the text does not parse, so a mistyped point list ends the test here
    // instead of yielding an empty run.
    record.settings.points =
        std::get<std::vector<verify::Tenths>>(verify::parseReferencePoints(points));
    record.settings.bothWays = bothWays;
    record.settings.toleranceDeg = 3.0;
    // Offset, sine amplitude and hysteresis add up to 2.0° at most, which leaves room for the
    // noise inside the 3.0° tolerance. A step goes out of tolerance because failAt asks for it,
    // not by chance.
    const sim::VaneProfile profile{.offsetDeg = -0.4,
                                   .sineAmplitudeDeg = 1.1,
                                   .sineHarmonic = 1,
                                   .hysteresisDeg = 0.5,
                                   .noiseDeg = 0.1};
    // A fixed seed starts the generator the same way on each run, so the noise does not vary from
    // one run to the next.
    std::mt19937 random(5);
    std::vector<verify::StepResult> steps;
    for (const verify::Step& step : verify::planSteps(record.settings.points, bothWays)) {
        // Steps are numbered from 1, so passing 0 for skip or failAt picks no step.
        if (step.number == skip) {
            steps.push_back(verify::skippedStep(step));
            continue;
        }
        // The vane stands 4° further on while the step keeps its own reference, so the shift shows
        // up as error in the result.
        sim::Vane vane(profile, step.referenceDeg() + (step.number == failAt ? 4 : 0));
        // The target is handed back unchanged; what this call adds is the direction of the turn,
        // which the profile's hysteresis needs.
        vane.turnTo(vane.target(),
                    step.turn == verify::Turn::Clockwise ? sim::VaneTurn::Clockwise
                                                         : sim::VaneTurn::CounterClockwise,
                    {});
        std::vector<readings::Reading> taken;
        // Ten readings 100 ms apart take 900 ms, well inside the 5000 ms between steps, so the
        // times of two steps never overlap. The ten also appears as the count in the one-way
        // table.
        for (int i = 0; i < 10; ++i) {
            readings::Reading reading;
            reading.wallMs =
                kSampleStartMs + static_cast<std::int64_t>(step.number) * 5000 + i * 100;
            reading.raw = vane.reading({}, random);
            taken.push_back(reading);
        }
        steps.push_back(verify::measureStep(step, std::move(taken), 3.0));
    }
    // The last argument says whether the run was aborted; AnAbortedRunSaysSo calls summarize again
    // with true.
    record.summary = verify::summarize(record.settings, std::move(steps), false);
    return record;
}

// Shared ground for the tests that read a PDF back: ask() runs a poppler tool over the bytes, and
// expectRows() looks for the certificate's table in the text that comes out.
class Certificate : public testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp keeps the test body from running, so a machine without one of these
        // tools reports the tests as skipped, not failed.
        for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                GTEST_SKIP() << tool << " (poppler-utils) is not installed";
            }
        }
    }

    // Writes the certificate and returns what `tool` says of it.
    QString ask(const QString& tool, const QByteArray& pdf, QStringList args = {})
    {
        // The same path is overwritten by each call, so a test can ask several tools about one PDF
        // or move on to another.
        const QString path = m_dir.filePath("certificate.pdf");
        QFile file(path);
        // The EXPECT forms are used because ASSERT returns without a value, which does not compile
        // in a function returning QString. A failure here is recorded and the call goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QProcess process;
        args.append(path);
        // Without "-" as its output name pdftotext writes a text file beside the PDF and leaves
        // standard output empty.
        if (tool == "pdftotext") {
            args.append("-");
        }
        process.start(tool, args);
        EXPECT_TRUE(process.waitForFinished(30'000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Every row of the table is a line of the page's text, its cells in
    // their order (a line of two blocks side by side holds two rows).
    void expectRows(const QString& text, const certificate::CertificateTable& table)
    {
        // The layout mode pads columns with runs of spaces, so empty parts are dropped and a line
        // becomes its bare words. It follows that a cell with a space in it, or an empty cell,
        // could not be matched.
        std::vector<QStringList> lines;
        for (const QString& line : text.split('\n')) {
            lines.push_back(line.split(' ', Qt::SkipEmptyParts));
        }
        for (const auto& row : table.rows) {
            bool found = false;
            for (const QStringList& words : lines) {
                // Slides a window of the row's width along the line. With seven cells and two
                // blocks on a line of 14 words, the left row is found at word 0 and the right one
                // at word 7. The bound keeps the window inside the line, and a line shorter than
                // the row is passed over.
                for (qsizetype at = 0; !found && at + row.cells.size() <= words.size(); ++at) {
                    found = words.mid(at, row.cells.size()) == row.cells;
                }
            }
            EXPECT_TRUE(found) << "no line holds the row " << row.cells.join(' ').toStdString();
        }
    }

    // googletest builds a new fixture for each test, so each gets its own folder, removed with its
    // contents when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(Certificate, OnePageOfTextTheReaderCanExtract)
{
    // Twelve references both ways make 24 steps. Step 5 is skipped and step 20 reads 4° off, so
    // one certificate shows both special cases, and the failed step decides the verdict.
    const verify::VerificationRecord record = runOf("0-330/30", true, 5, 20);
    ASSERT_EQ(record.summary.verdict, verify::Verdict::Fail);
    const QByteArray pdf = certificate::certificatePdf(record);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));

    const QString info = ask("pdfinfo", pdf);
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Pages:\s+1\n)"))) << info.toStdString();
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    EXPECT_TRUE(info.contains(QString::fromUtf8("风向传感器校验证书 WX-2026/0042")));
    // The Chinese is set in an embedded font with its character map: text,
    // never a picture of it.
    const QString fonts = ask("pdffonts", pdf);
    // The columns after the encoding in pdffonts are embedded, subset and Unicode map. The first
    // and last must say yes; whether the font is a subset is left open.
    EXPECT_TRUE(
        fonts.contains(QRegularExpression(R"(CID TrueType\s+Identity-H\s+yes\s+\w+\s+yes)")))
        << fonts.toStdString();

    const QString text = ask("pdftotext", pdf, {"-layout"});
    for (const char* words :
         {"风向传感器校验证书", "WX-2026/0042", "张工", "COM4，19200 波特", "1500", "±3.0°",
          "0-330/30（顺时针、逆时针各一遍）", "不合格", "校验员签字", "审核员签字"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(words))) << words;
    }
    EXPECT_TRUE(text.contains(record.started.toString("yyyy-MM-dd HH:mm:ss")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("最大误差 %1°")
                                  .arg(verify::hundredthsText(*record.summary.largestError))));

    // Every reference and every error, each in its row: the skipped step and
    // the one out of tolerance too.
    const auto table = certificate::certificateTable(record.summary, true);
    // A row stands for a reference, not a step: the 24 steps share 12 rows, with both directions
    // side by side.
    ASSERT_EQ(table.rows.size(), 12U);
    expectRows(text, table);
    // Step 5 is the fifth clockwise reference, 120°, hence row index 4.
    EXPECT_EQ(table.rows[4].cells[1], QString::fromUtf8("跳过"));
    const auto& failed = record.summary.steps[19];
    ASSERT_EQ(failed.verdict, verify::StepVerdict::OutOfTolerance);
    // References are held in tenths of a degree, so 300 is the 30° spacing of this run: a
    // reference of 1200 lands in row 4.
    const std::size_t failedRow = failed.step.reference / 300U;
    EXPECT_EQ(table.rows[failedRow].cells[4], verify::hundredthsText(*failed.error));
    EXPECT_EQ(table.rows[failedRow].cells[6], QString::fromUtf8("超差"));
    for (const auto& step : record.summary.steps) {
        // A skipped step has no error to look for, and dereferencing the empty value would be
        // undefined.
        if (step.error) {
            EXPECT_TRUE(text.contains(verify::hundredthsText(*step.error))) << step.step.number;
        }
    }
}

TEST_F(Certificate, TheMostPointsStillOnOnePage)
{
    // From 0° to 355° by 5° is 355 / 5 + 1 = 72 references, so 144 steps when run both ways. The
    // zeros leave all of them measured and none shifted.
    const verify::VerificationRecord record = runOf("0-355/5", true, 0, 0);
    const QByteArray pdf = certificate::certificatePdf(record);
    EXPECT_TRUE(ask("pdfinfo", pdf).contains(QRegularExpression(R"(Pages:\s+1\n)")));
    const QString text = ask("pdftotext", pdf, {"-layout"});
    const auto table = certificate::certificateTable(record.summary, true);
    ASSERT_EQ(table.rows.size(), 72U);
    expectRows(text, table);
    EXPECT_TRUE(text.contains(QString::fromUtf8("合格")));
}

TEST_F(Certificate, OneWayHasNoCounterClockwiseColumns)
{
    // Step 2 is the 90° reference, the second row. The verdict below is still a pass, so a skipped
    // step alone does not fail a run.
    const verify::VerificationRecord record = runOf("0,90,180,270", false, 2, 0);
    ASSERT_EQ(record.summary.verdict, verify::Verdict::Pass);
    const auto table = certificate::certificateTable(record.summary, false);
    EXPECT_EQ(table.header.size(), 6);
    EXPECT_EQ(table.rows[1].cells, (QStringList{"90.0", "跳过", "跳过", "跳过", "—", "跳过"}));
    // Cell 4 is the number of readings, ten for a measured step as runOf takes them; the skipped
    // row above shows a dash there.
    EXPECT_EQ(table.rows[0].cells[4], "10");
    const QString text = ask("pdftotext", certificate::certificatePdf(record), {"-layout"});
    expectRows(text, table);
    EXPECT_TRUE(text.contains(QString::fromUtf8("仅顺时针")));
    EXPECT_FALSE(text.contains(QString::fromUtf8("逆时针"))) << "no counter-clockwise series";
    EXPECT_FALSE(text.contains(QString::fromUtf8("最大回差")));
}

TEST_F(Certificate, AnAbortedRunSaysSo)
{
    verify::VerificationRecord record = runOf("0-90/30", true, 0, 0);
    // Four references both ways give eight steps. Keeping three leaves 0°, 30° and 60° clockwise,
    // as if the run had stopped before 90°.
    record.summary.steps.resize(3);
    record.summary = verify::summarize(record.settings, record.summary.steps, true);
    const auto table = certificate::certificateTable(record.summary, true);
    // The row for 90° exists although no step reached it, since the settings handed to summarize
    // still hold all four references. Its cells say not measured, which differs from skipped.
    EXPECT_EQ(table.rows[3].cells,
              (QStringList{"90.0", "未测", "未测", "未测", "未测", "—", "未测"}));
    const QString text = ask("pdftotext", certificate::certificatePdf(record), {"-layout"});
    EXPECT_TRUE(text.contains(QString::fromUtf8("中止")));
    expectRows(text, table);
}

} // namespace

namespace {

// What one run of the certificate program left behind: its exit code and both output streams,
// decoded as UTF-8.
struct Ran
{
    int exit;
    QString out;
    QString err;
};

// Runs the built program, whose path comes in as a macro, and waits up to 30 seconds for it to
// end.
Ran runProgram(const QStringList& args)
{
    QProcess process;
    process.start(WX_CERTIFICATE_PROGRAM, args);
    EXPECT_TRUE(process.waitForFinished(30'000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST_F(Certificate, FromASavedRecordByItsOwnProgram)
{
    const verify::VerificationRecord record = runOf("0-330/30", true, 5, 20);
    const QString json = m_dir.filePath("SN-1.json");
    // saveWhole gives back something that tests true when it fails, so a false result means the
    // record was written.
    ASSERT_FALSE(verify::saveWhole(json, verify::recordJson(record)));

    // With the record as its sole argument the program puts the PDF beside it under the same base
    // name and prints that path: SN-1.json gives SN-1.pdf.
    const Ran beside = runProgram({json});
    ASSERT_EQ(beside.exit, 0) << beside.err.toStdString();
    EXPECT_EQ(beside.out.trimmed(), m_dir.filePath("SN-1.pdf"));
    QFile pdf(m_dir.filePath("SN-1.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray drawn = pdf.readAll();
    // The bytes drawn by the program pass through the same checks as those from certificatePdf,
    // against a table worked out from the record in memory, so a loss on the way through JSON
    // would show.
    const QString text = ask("pdftotext", drawn, {"-layout"});
    expectRows(text, certificate::certificateTable(record.summary, true));
    EXPECT_TRUE(text.contains(QString::fromUtf8("不合格")));

    // A second argument names the output file; the Chinese name also checks that a path beyond
    // ASCII gets through.
    const QString elsewhere = m_dir.filePath("证书.pdf");
    EXPECT_EQ(runProgram({json, elsewhere}).exit, 0);
    EXPECT_TRUE(QFile::exists(elsewhere));

    const QString broken = m_dir.filePath("broken.json");
    // The JSON is cut off before its closing brace. The program must refuse it with a reason on
    // standard error and leave no PDF behind.
    ASSERT_FALSE(verify::saveWhole(broken, "{\"format\": 1"));
    const Ran refused = runProgram({broken});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("不是校验记录")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(m_dir.filePath("broken.pdf")));
    // Exit codes tell the cases apart: 1 for a record that cannot be used, 2 for missing
    // arguments, 0 when help is asked for.
    EXPECT_EQ(runProgram({m_dir.filePath("none.json")}).exit, 1);
    EXPECT_EQ(runProgram({}).exit, 2);
    EXPECT_EQ(runProgram({"--help"}).exit, 0);
}

} // namespace

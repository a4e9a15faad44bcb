// wx7140d verify, the real program, against the simulated sensor with a vane
// of a known error profile: unattended with the simulator's turntable
// command, prompted on its standard input, aborted, and with the cable
// pulled in the middle of a step. What the run must find follows from the
// profile (sim::vaneError), never from the program's own output.
#include "ChildProcess.h"
#include "CliRun.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"
#include "Vane.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 60s;

sim::VaneTurn turnOf(const QString& direction)
{
    return direction == "cw" ? sim::VaneTurn::Clockwise : sim::VaneTurn::CounterClockwise;
}

// The simulated sensor with its vane on a turntable, in a folder of its own
// that also takes the records.
class VerifyBench
{
public:
    explicit VerifyBench(const sim::VaneProfile& profile)
    {
        sim::SensorOptions options;
        options.rangeCoefficient = 1234;
        options.vane = sim::VaneSettings{.control = socket(), .profile = profile};
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path(), 4, options);
    }

    std::string socket() const { return (folder.path() / "COM4.vane").string(); }
    std::string records() const { return (folder.path() / "records").string(); }
    std::string turntable() const
    {
        return std::string(WX_TURNTABLE_PROGRAM) + " --socket " + socket() + " {angle} {direction}";
    }

    // A quick run: five readings a point once they have stayed within the
    // band for half a second, polled every 50 ms.
    std::vector<std::string> args(const std::string& points, std::vector<std::string> more) const
    {
        std::vector<std::string> out{"--port",        sensor->linkPath(), "verify", "--serial",
                                     "WX 7140D/0099", "--operator",       "张工",   "--points",
                                     points,          "--samples",        "5",      "--settle-ms",
                                     "500",           "--interval-ms",    "50",     "--record-dir",
                                     records(),       "--format",         "json"};
        out.insert(out.end(), more.begin(), more.end());
        return out;
    }

    QDir recordDir() const { return QDir(QString::fromStdString(records())); }

    // The one record the run wrote.
    QJsonObject record() const
    {
        const QStringList found = recordDir().entryList({"WX_7140D_0099-*.json"}, QDir::Files);
        EXPECT_EQ(found.size(), 1) << found.join(' ').toStdString();
        QFile file(recordDir().filePath(found.value(0)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    TempFolder folder;
    std::unique_ptr<sim::SimulatedSensor> sensor;
};

// The JSON lines of standard output, step lines and the summary apart.
std::vector<QJsonObject> stepLines(const std::string& out)
{
    std::vector<QJsonObject> steps;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(out.substr(start, end - start)))
                .object();
        if (line.contains("step")) {
            steps.push_back(line);
        }
    }
    return steps;
}

QString pdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", path, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(30'000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

struct ProfileCase
{
    const char* name;
    sim::VaneProfile profile;
    double tolerance;
    const char* points;
    int exitCode;
    const char* verdict;
};

void PrintTo(const ProfileCase& c, std::ostream* out)
{
    *out << c.name;
}

class CliVerifyProfile : public ::testing::TestWithParam<ProfileCase>
{
};

// A whole unattended run: the turntable command sets the vane for every
// step, the program records once the readings settle, and each recorded
// error is the profile's within 0.1°; the verdict follows the tolerance, in
// the exit code, the lines, the record, the certificate and the summary.
TEST_P(CliVerifyProfile, TheRecordedErrorsAreTheProfilesAndTheVerdictFollows)
{
    const ProfileCase& c = GetParam();
    VerifyBench bench(c.profile);
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    const CliRun run =
        runCli(bench.args(c.points, {"--tolerance", QByteArray::number(c.tolerance).toStdString(),
                                     "--turntable-cmd", bench.turntable()}),
               120'000);
    ASSERT_EQ(run.exitCode, c.exitCode) << run.err;
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1000);

    const QJsonObject root = bench.record();
    EXPECT_EQ(root["format"].toString(), "wx7140d-verification");
    EXPECT_EQ(root["tool"]["program"].toString(), "wx7140d");
    EXPECT_EQ(root["serial"].toString(), "WX 7140D/0099");
    EXPECT_EQ(root["operator"].toString(), "张工");
    EXPECT_EQ(root["line"]["port"].toString().toStdString(), bench.sensor->linkPath());
    EXPECT_EQ(root["line"]["baud"].toInt(), 9600);
    EXPECT_EQ(root["line"]["station"].toInt(), 1);
    EXPECT_EQ(root["range_coefficient"].toInt(), 1234) << "read from the sensor at the start";
    const QJsonObject settings = root["settings"].toObject();
    EXPECT_EQ(settings["points"].toString(), c.points);
    EXPECT_TRUE(settings["both_ways"].toBool());
    EXPECT_DOUBLE_EQ(settings["tolerance_deg"].toDouble(), c.tolerance);
    EXPECT_EQ(settings["samples_per_point"].toInt(), 5);
    EXPECT_EQ(settings["settle"]["span_ms"].toInt(), 500);
    EXPECT_DOUBLE_EQ(settings["settle"]["band_deg"].toDouble(), 0.5);
    EXPECT_FALSE(settings["auto_record"].toBool());
    const QDateTime started = QDateTime::fromString(root["started"].toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(root["ended"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(before <= started && started <= ended && ended <= after)
        << root["started"].toString().toStdString() << " "
        << root["ended"].toString().toStdString();

    const QJsonArray steps = root["steps"].toArray();
    const std::vector<QJsonObject> lines = stepLines(run.out);
    ASSERT_EQ(steps.size(), root["steps_planned"].toInt());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(steps.size())) << "one line per step";
    double largest = 0;
    bool allPass = true;
    const QString text = pdfText(bench.recordDir().filePath(
        QFileInfo(bench.recordDir().entryList({"*.pdf"}).value(0)).fileName()));
    for (int i = 0; i < steps.size(); ++i) {
        const QJsonObject step = steps[i].toObject();
        const double reference = step["reference_deg"].toDouble();
        const double error = step["error_deg"].toDouble();
        const std::string which = "step " + std::to_string(i + 1);
        EXPECT_NEAR(error,
                    sim::vaneError(c.profile, reference, turnOf(step["direction"].toString())), 0.1)
            << which;
        EXPECT_EQ(step["count"].toInt(), 5) << which;
        EXPECT_EQ(step["readings"].toArray().size(), 5) << which;
        const bool pass = std::abs(error) <= c.tolerance;
        EXPECT_EQ(step["pass"].toBool(), pass) << which;
        EXPECT_EQ(step["verdict"].toString(), pass ? "合格" : "超差") << which;
        allPass = allPass && pass;
        largest = std::max(largest, std::abs(error));
        // The line printed for the step says what the record says.
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]["step"].toInt(), i + 1);
        EXPECT_DOUBLE_EQ(lines[static_cast<std::size_t>(i)]["error_deg"].toDouble(), error)
            << which;
        EXPECT_EQ(lines[static_cast<std::size_t>(i)]["direction"], step["direction"]) << which;
        // Every reference and error on the certificate's page.
        EXPECT_TRUE(text.contains(QString::number(reference, 'f', 1))) << which;
        EXPECT_TRUE(text.contains(QString::number(error, 'f', 2))) << which;
    }
    for (const QJsonValue& point : root["hysteresis"].toArray()) {
        EXPECT_NEAR(point["hysteresis_deg"].toDouble(), c.profile.hysteresisDeg, 0.1)
            << point["reference_deg"].toDouble();
        EXPECT_NEAR(point["hysteresis_deg"].toDouble(),
                    point["cw_error_deg"].toDouble() - point["ccw_error_deg"].toDouble(), 0.011);
    }
    EXPECT_DOUBLE_EQ(root["max_abs_error_deg"].toDouble(), largest);
    EXPECT_EQ(root["verdict"].toString(), c.verdict);
    EXPECT_EQ(allPass, c.exitCode == 0);
    EXPECT_TRUE(text.contains("WX 7140D/0099"));
    EXPECT_TRUE(text.contains(c.verdict));

    // The run's line in the day's summary.
    QFile summary(bench.recordDir().filePath("校验汇总.csv"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QStringList rows = QString::fromUtf8(summary.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << "the header and the run";
    const QStringList cells = rows[1].split(',');
    ASSERT_EQ(cells.size(), 7) << rows[1].toStdString();
    EXPECT_EQ(cells[1], "WX 7140D/0099");
    EXPECT_EQ(cells[2], "张工");
    EXPECT_EQ(cells[3], c.verdict);
    EXPECT_DOUBLE_EQ(cells[4].toDouble(), largest);
    EXPECT_DOUBLE_EQ(cells[5].toDouble(), root["max_abs_hysteresis_deg"].toDouble());
    EXPECT_TRUE(cells[6].startsWith("WX_7140D_0099-") && cells[6].endsWith(".json"))
        << cells[6].toStdString();
    EXPECT_NE(run.err.find(std::string("{\"summary\":\"verify\",\"verdict\":\"") + c.verdict),
              std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Profiles, CliVerifyProfile,
                         ::testing::Values(ProfileCase{"InsideTheTolerancePasses",
                                                       {.offsetDeg = 0.7,
                                                        .sineAmplitudeDeg = 0.9,
                                                        .sineHarmonic = 2,
                                                        .sinePhaseDeg = 15,
                                                        .hysteresisDeg = -0.5,
                                                        .noiseDeg = 0.05},
                                                       3.0,
                                                       "0-270/90",
                                                       0,
                                                       "合格"},
                                           // 45° reads 3.7° high, 135° 1.7°: one point fails.
                                           ProfileCase{"OutsideTheToleranceFailsWithExitCode5",
                                                       {.offsetDeg = 2.6,
                                                        .sineAmplitudeDeg = 0.9,
                                                        .sineHarmonic = 2,
                                                        .sinePhaseDeg = 15,
                                                        .hysteresisDeg = 0.5,
                                                        .noiseDeg = 0.05},
                                                       3.0,
                                                       "45,135",
                                                       5,
                                                       "不合格"}),
                         [](const auto& info) { return std::string(info.param.name); });

const sim::VaneProfile kQuietProfile{.offsetDeg = 0.7, .hysteresisDeg = -0.4, .noiseDeg = 0.05};

// Without a turntable the program asks on the terminal and records on
// Enter; Ctrl-C (here SIGTERM) ends the run as aborted, with what was
// recorded kept.
TEST(CliVerify, PromptsForEachStepRecordsOnEnterAndAnAbortedRunIsRecorded)
{
    VerifyBench bench(kQuietProfile);
    QProcess program;
    program.start(WX_CLI_PROGRAM, toArgs(bench.args("0,90", {})));
    ASSERT_TRUE(program.waitForStarted(10'000));
    std::string err;
    std::string out;
    const auto waitFor = [&](const std::string& text, std::string& in) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (in.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            program.waitForReadyRead(50);
            err += program.readAllStandardError().toStdString();
            out += program.readAllStandardOutput().toStdString();
        }
        return in.find(text) != std::string::npos;
    };
    ASSERT_TRUE(waitFor("转到 0.0°（顺时针），稳定后按回车", err)) << err;
    bench.sensor->vane()->turnTo(0, sim::VaneTurn::Clockwise);
    program.write("\n");
    ASSERT_TRUE(waitFor("\"step\":1", out)) << err;
    ASSERT_TRUE(waitFor("转到 90.0°（顺时针），稳定后按回车", err)) << err;
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30'000));
    err += program.readAllStandardError().toStdString();
    out += program.readAllStandardOutput().toStdString();
    EXPECT_EQ(program.exitCode(), 7) << err;

    const QJsonObject root = bench.record();
    EXPECT_EQ(root["verdict"].toString(), "中止");
    ASSERT_EQ(root["steps"].toArray().size(), 1);
    EXPECT_EQ(root["steps_planned"].toInt(), 4);
    EXPECT_NEAR(root["steps"][0]["error_deg"].toDouble(),
                sim::vaneError(kQuietProfile, 0, sim::VaneTurn::Clockwise), 0.1);
    EXPECT_NE(err.find("\"verdict\":\"中止\""), std::string::npos) << err;
}

// The turntable's command is run as a program, its words as typed with the
// step's values put in, no shell between: here a shell of one's own, whose
// test fails at 90°, which aborts the run there.
TEST(CliVerify, ATurntableCommandThatFailsAbortsTheRun)
{
    VerifyBench bench(kQuietProfile);
    const CliRun run = runCli(
        bench.args("0,90,180",
                   {"--one-way", "--turntable-cmd",
                    "sh -c 'test \"$1\" != 90.0 || { echo \"turntable stuck at $1 $2\"; exit 3; }' "
                    "turn {angle} {direction}"}));
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("turntable stuck at 90.0 cw"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("以 3 退出"), std::string::npos) << run.err;
    const QJsonObject root = bench.record();
    EXPECT_EQ(root["verdict"].toString(), "中止");
    EXPECT_EQ(root["steps"].toArray().size(), 1) << "0° was recorded, 90° never reached";
}

// A cable pulled while a step takes its readings: the step waits, looks for
// the line, and once it is back settles and takes its readings again; none
// from before the loss is in the record.
TEST(CliVerify, APulledCableMidStepIsWaitedOutAndNothingBeforeItIsUsed)
{
    VerifyBench bench(kQuietProfile);
    ChildProcess program({WX_CLI_PROGRAM,
                          "--port",
                          bench.sensor->linkPath(),
                          "verify",
                          "--serial",
                          "WX 7140D/0099",
                          "--points",
                          "0",
                          "--one-way",
                          "--samples",
                          "20",
                          "--settle-ms",
                          "1000",
                          "--interval-ms",
                          "50",
                          "--record-dir",
                          bench.records(),
                          "--format",
                          "json",
                          "--turntable-cmd",
                          bench.turntable()});
    ASSERT_TRUE(program.waitForLine("已稳定", kWait)) << program.output();
    bench.sensor->dropLine();
    ASSERT_TRUE(program.waitForLine("线路中断", kWait)) << program.output();
    bench.sensor->restoreLine();
    ASSERT_TRUE(program.waitForLine("线路已恢复", kWait)) << program.output();
    // The program said so a moment after it reopened the line: it must then
    // have watched the vane settle for a second again before taking a
    // reading (half of it left for the message's way here).
    const qint64 backAt = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(program.finish(kWait), 0) << program.output();

    const QJsonObject root = bench.record();
    ASSERT_EQ(root["steps"].toArray().size(), 1);
    const QJsonObject step = root["steps"][0].toObject();
    const QJsonArray readings = step["readings"].toArray();
    ASSERT_EQ(readings.size(), 20);
    for (const QJsonValue& reading : readings) {
        const QDateTime at = QDateTime::fromString(reading["time"].toString(), Qt::ISODateWithMs);
        EXPECT_GE(at.toMSecsSinceEpoch(), backAt + 500)
            << reading["time"].toString().toStdString() << ": settled again after the loss first";
    }
    EXPECT_NEAR(step["error_deg"].toDouble(),
                sim::vaneError(kQuietProfile, 0, sim::VaneTurn::Clockwise), 0.1);
}

} // namespace

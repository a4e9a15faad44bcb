/*
 * Checks what an archive reads back and exports from a record file that a recorder has written.
 * SetUp fills the file and keeps the same readings in recorded, which the tests use as the
 * expected result. Each test then opens the archive, asks for a span of time with or without a
 * station, and compares. Exports go piece by piece to a sink, whose return value decides whether
 * they go on.
 */
#include "RecordsFixture.h"

#include "store/Archive.h"
#include "util/Csv.h"

namespace {

using store::Archive;
using store::ExportFormat;

// 25 minutes of two stations, 3 and 7, a reading each 2 s turn about, every
// 100th out of range and every 10th with its second register.
class ArchiveTest : public RecordsTest
{
protected:
    // The recorder is local, so it is gone before a test opens the archive.
    void SetUp() override
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        for (int i = 0; i < 750; ++i) {
            // Every 100th reading has an odd index, so all the out-of-range ones belong to station
            // 7. The others stay within 0 to 3599 tenths of a degree.
            const auto raw =
                i % 100 == 99 ? std::uint16_t(0xFFFF) : static_cast<std::uint16_t>(i * 11 % 3600);
            // These indices are even, so second registers occur at station 3 alone. The first of
            // them has the value 0, which must not be taken for a missing one.
            const auto second = i % 10 == 0
                                    ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(i))
                                    : std::nullopt;
            recorded.push_back(readingAt(kTen + i * 2000LL, i % 2 == 0 ? 3 : 7, raw, second));
            append(*recorder, recorded.back());
        }
        // Closed by the recorder: 10:00 and 10:10. The 10:20 interval is
        // left open when it stops.
    }

    // Reports the error but still returns the null pointer, so each test has to assert the result
    // before using it.
    std::unique_ptr<Archive> openArchive()
    {
        std::string error;
        auto archive = Archive::open(file(), error);
        EXPECT_TRUE(archive) << error;
        return archive;
    }

    std::vector<readings::Reading> recorded;
};

TEST_F(ArchiveTest, ReadsTheStationsTheSpanAndTheReadings)
{
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->stations(), (std::vector<std::uint8_t>{3, 7}));
    const auto span = archive->readingsSpan();
    ASSERT_TRUE(span);
    EXPECT_EQ(span->fromMs, kTen);
    // The span ends at the time of the last reading itself, 749 steps of 2 s after the first.
    EXPECT_EQ(span->toMs, kTen + 749 * 2000LL);

    const store::Span minutes{kTen + kMinute, kTen + 3 * kMinute};
    std::vector<readings::Reading> want;
    for (const readings::Reading& r : recorded) {
        // The start counts and the end does not. These two minutes cover indices 30 to 89, of
        // which 30 readings are station 7's.
        if (r.station == 7 && r.wallMs >= minutes.fromMs && r.wallMs < minutes.toMs) {
            want.push_back(r);
        }
    }
    EXPECT_EQ(archive->readings(std::uint8_t(7), minutes), want);
    // Without a station the readings of both come back interleaved, in the order they were
    // recorded.
    EXPECT_EQ(archive->readings(std::nullopt, {kTen, kTen + 3600'000}), recorded);
    EXPECT_TRUE(archive->readings(std::uint8_t(5), {kTen, kTen + 3600'000}).empty());
}

TEST_F(ArchiveTest, MeansHoldIntervalsOverThatWereNeverWritten)
{
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const store::Span day{kTen - 3600'000, kTen + 24 * 3600'000LL};
    // While 10:20 is still open, only the two written intervals.
    const auto early = archive->means(std::uint8_t(3), day, kTen + 25 * kMinute);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].startMs, kTen);
    EXPECT_EQ(early[1].startMs, kTen + 10 * kMinute);
    // Each station has a reading every 4 s, so ten minutes hold 150, whether in range or not.
    EXPECT_EQ(early[0].count + early[0].outOfRange, 150u);
    ASSERT_TRUE(early[0].resultant);
    EXPECT_GT(*early[0].resultant, 0.0);
    EXPECT_LE(*early[0].resultant, 1.0);

    // Once it is over, its mean is summed up from the readings.
    const auto later = archive->means(std::uint8_t(3), day, kTen + 30 * kMinute);
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[2].startMs, kTen + 20 * kMinute);
    // The last interval has readings for 5 minutes only, until 10:25, which makes 75 for each
    // station.
    EXPECT_EQ(later[2].count + later[2].outOfRange, 75u);

    const auto all = archive->means(std::nullopt, day, kTen + 30 * kMinute);
    // Three intervals of two stations, ordered by start and then by station, so index 4 is the
    // first one of 10:20.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all[0].station, 3);
    EXPECT_EQ(all[1].station, 7);
    EXPECT_EQ(all[4].startMs, kTen + 20 * kMinute);

    // The interval that starts at the end of the span is left out: 10:10 is returned and 10:20 is
    // not.
    EXPECT_EQ(archive
                  ->means(std::uint8_t(3), {kTen + 10 * kMinute, kTen + 20 * kMinute},
                          kTen + 30 * kMinute)
                  .size(),
              1u);
}

// Gathers a whole export in one string. Means are asked for as of 10:30, when the 10:20 interval
// is over and so is included.
std::string exportText(Archive& archive, bool means, ExportFormat format,
                       std::optional<std::uint8_t> station = std::nullopt)
{
    std::string out;
    const auto sink = [&out](std::string_view piece) {
        out += piece;
        return true;
    };
    const store::Span hour{kTen, kTen + 3600'000};
    const store::ExportResult result =
        means ? archive.exportMeans(station, hour, kTen + 30 * kMinute, format, sink)
              : archive.exportReadings(station, hour, format, sink);
    EXPECT_TRUE(result.ok) << result.error;
    return out;
}

TEST_F(ArchiveTest, ExportsReadingsAsTheWindowSavesThem)
{
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const std::string csv = exportText(*archive, false, ExportFormat::Csv);
    ASSERT_TRUE(csv.starts_with(util::kUtf8Bom));
    const auto rows = util::parseCsv(csv);
    // One row for each reading, after the row of headings.
    ASSERT_EQ(rows.size(), recorded.size() + 1);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"时间", "站号", "寄存器1", "风向(度)", "状态", "寄存器2"}));
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"2026-03-01T10:00:00.000Z", "3", "0", "0.0", "正常", "0"}));
    // Row 100 is reading 99, taken 198 s after ten. Its raw value is kept, but the direction is
    // left empty, as is the second register it does not have.
    EXPECT_EQ(rows[100], (std::vector<std::string>{"2026-03-01T10:03:18.000Z", "7", "65535", "",
                                                   "超出量程", ""}));

    const std::string json = exportText(*archive, false, ExportFormat::JsonLines, 7);
    const QList<QByteArray> lines = QByteArray::fromStdString(json).split('\n');
    // Half of the 750 readings, plus the empty piece that split leaves after the last line break.
    ASSERT_EQ(lines.size(), 375 + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(lines[i], &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << lines[i].toStdString();
        const readings::Reading& want = recorded[static_cast<std::size_t>(2 * i + 1)];
        EXPECT_EQ(o.value(QLatin1String("time")).toString().toStdString(),
                  store::utcText(want.wallMs));
        EXPECT_EQ(o.value(QLatin1String("station")).toInt(), 7);
        EXPECT_EQ(o.value(QLatin1String("raw")).toInt(), want.raw);
        // An out-of-range reading has no direction key at all, where the CSV has an empty field.
        EXPECT_EQ(o.contains(QLatin1String("direction")), want.inRange());
        EXPECT_EQ(o.value(QLatin1String("status")).toString(),
                  want.inRange() ? QLatin1String("ok") : QLatin1String("out_of_range"));
    }
}

TEST_F(ArchiveTest, ExportsMeansAsAMetServiceFilesThem)
{
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const auto rows = util::parseCsv(exportText(*archive, true, ExportFormat::Csv, 3));
    // The headings and three intervals, among them 10:20, which the recorder did not write.
    ASSERT_EQ(rows.size(), 1u + 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"时段开始", "站号", "读数个数", "平均风向(度)",
                                                 "σθ(度)", "平均矢量长度", "覆盖弧起点(度)",
                                                 "覆盖弧终点(度)", "超出量程个数"}));
    EXPECT_EQ(rows[1][0], "2026-03-01T10:00:00.000Z");
    EXPECT_EQ(rows[2][0], "2026-03-01T10:10:00.000Z");
    EXPECT_EQ(rows[3][0], "2026-03-01T10:20:00.000Z");

    const std::string json = exportText(*archive, true, ExportFormat::JsonLines);
    const QList<QByteArray> lines = QByteArray::fromStdString(json).split('\n');
    ASSERT_EQ(lines.size(), 6 + 1);
    for (qsizetype i = 0; i < 6; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        // Within each interval station 3 comes before station 7, so the lines alternate.
        EXPECT_EQ(o.value(QLatin1String("station")).toInt(), i % 2 == 0 ? 3 : 7);
        EXPECT_TRUE(o.contains(QLatin1String("mean")));
        EXPECT_TRUE(o.contains(QLatin1String("sigma")));
    }
}

TEST_F(ArchiveTest, AnExportStopsWhereItsSinkFailsOrItIsCancelled)
{
    {
        // The inner block ends the recorder before the archive is opened. Its 12,000 readings, 50
        // ms apart from 11:00 on, take the export past the 10,000 rows at which progress is
        // reported.
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        for (int i = 0; i < 12'000; ++i) {
            append(*recorder, readingAt(kTen + 3600'000 + i * 50LL, 1, 1800));
        }
    }
    auto archive = openArchive();
    ASSERT_TRUE(archive);
    const store::Span all{kTen, kTen + 24 * 3600'000LL};
    std::vector<std::uint64_t> progress;
    std::size_t bytes = 0;
    const auto cancelled = archive->exportReadings(
        std::nullopt, all, ExportFormat::Csv,
        [&bytes](std::string_view piece) {
            bytes += piece.size();
            return true;
        },
        [&progress](std::uint64_t rows) {
            progress.push_back(rows);
            // Returning false cancels the export. The single entry in progress shows that the
            // first report comes at 10,000 rows and that none follows the refusal.
            return rows < 10'000;
        });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "导出已取消");
    EXPECT_EQ(progress, (std::vector<std::uint64_t>{10'000}));

    int pieces = 0;
    const auto failed =
        archive->exportReadings(std::nullopt, all, ExportFormat::JsonLines,
                                [&pieces](std::string_view) { return ++pieces < 2; });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "无法写出导出的数据");
    // After the refusal the sink must not be called again, or the count would go past 2.
    EXPECT_EQ(pieces, 2);
}

TEST(ArchiveOpen, SaysWhyAFileCannotBeRead)
{
    QTemporaryDir dir;
    std::string error;
    const std::string missing = dir.filePath(QStringLiteral("none.sqlite")).toStdString();
    EXPECT_FALSE(Archive::open(missing, error));
    EXPECT_EQ(error, "无法读取记录文件 " + missing + "：文件或设备不存在");
    // Trying to read a missing file must not leave a new, empty one behind.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

} // namespace

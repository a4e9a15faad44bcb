/*
 * Checks what a working recorder leaves in its file and hands to its caller: the readings, the
 * time until they are committed, and the ten-minute means. A test appends readings with made-up
 * times, waits for a commit or lets the recorder go out of scope, and reads the results back
 * through Python's sqlite3 or an Archive. An interval is closed by a reading of the next one or by
 * the wall clock during deliver(), so the order of clock changes, appends and deliver() calls
 * matters. The restart tests open one file twice in turn, with the clock moved on in between.
 */
#include "RecordsFixture.h"

#include "store/Archive.h"

#include <cmath>

namespace {

using store::Recorder;

// Raw values at and around the ends of the sensor's range, and the second
// register on some.
std::uint16_t rawNumber(int i)
{
    // 3599 is the last raw value with a direction and 3600 the first without. The cycle of 8 runs
    // against 5 stations and a second register on every third reading, so 120 readings go through
    // each combination.
    static constexpr std::uint16_t kRaw[] = {0, 1805, 3599, 3600, 0xFFFF, 1, 2700, 900};
    return kRaw[i % 8];
}

TEST_F(RecordsTest, EveryReadingIsThereInOrderWithItsStationAndStatus)
{
    std::vector<readings::Reading> appended;
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        for (int i = 0; i < 3000; ++i) {
            const auto second = i % 3 == 0
                                    ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(i))
                                    : std::nullopt;
            appended.push_back(readingAt(kTen + i * 50LL, static_cast<std::uint8_t>(1 + i % 5),
                                         rawNumber(i), second));
            append(*recorder, appended.back());
        }
        // Nothing waits for a commit here: the recorder leaves scope right after, and its
        // destruction has to write whatever is still pending.
        EXPECT_EQ(recorder->counts().appended, 3000u);
    }
    const FileDump dump = dumpFile(path());
    EXPECT_EQ(dump.integrity, "ok");
    EXPECT_EQ(dump.journalMode, "wal");
    ASSERT_EQ(dump.readings.size(), appended.size());
    for (std::size_t i = 0; i < appended.size(); ++i) {
        const readings::Reading& want = appended[i];
        const ReadingRow& row = dump.readings[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(row.time, store::utcText(want.wallMs));
        EXPECT_EQ(row.station, want.station);
        EXPECT_EQ(row.raw, want.raw);
        EXPECT_EQ(row.status, want.raw <= 3599 ? 0 : 1);
        if (want.raw <= 3599) {
            ASSERT_TRUE(row.direction);
            EXPECT_DOUBLE_EQ(*row.direction, want.raw / 10.0);
        } else {
            EXPECT_FALSE(row.direction);
        }
        EXPECT_EQ(row.raw2, want.second ? std::optional<int>(*want.second) : std::nullopt);
    }
}

TEST_F(RecordsTest, ReadingsAreCommittedWithinTheBeatWhileRecordingGoesOn)
{
    auto o = options();
    o.commitEvery = std::chrono::milliseconds(1000);
    auto recorder = openRecorder(o);
    ASSERT_TRUE(recorder);
    for (int i = 0; i < 10; ++i) {
        append(*recorder, readingAt(kTen + i * 50LL, 1, 1800));
    }
    const auto appendedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForCommitted(*recorder, 10));
    // A beat, and the slack of a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - appendedAt, std::chrono::milliseconds(2000));

    // Another program reads them while the recorder still holds the file.
    std::string error;
    auto archive = store::Archive::open(file(), error);
    ASSERT_TRUE(archive) << error;
    EXPECT_EQ(archive->readings(std::nullopt, {kTen, kTen + kMinute}).size(), 10u);
}

TEST_F(RecordsTest, AReadingAfterAQuietSpellIsCommittedToo)
{
    auto recorder = openRecorder(); // a beat of 100 ms
    ASSERT_TRUE(recorder);
    append(*recorder, readingAt(kTen, 1, 1800));
    ASSERT_TRUE(waitForCommitted(*recorder, 1));
    // Long enough for the recorder's thread to rest: a reading must wake it.
    QTest::qWait(800);
    append(*recorder, readingAt(kTen + 1000, 1, 1800));
    const auto appendedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForCommitted(*recorder, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - appendedAt, std::chrono::milliseconds(1500));
}

// Directions in tenths for one station each, all in the interval from 10:00.
struct MeansCase
{
    const char* name;
    std::vector<std::uint16_t> tenths;
};

// AcrossNorth has to average over the jump from 359.9 to 0, and Cancelling holds 90 and 270
// degrees, which sum to nothing and so have no mean. The checks below pick rows by position, so a
// new case belongs at the end.
const MeansCase kMeansCases[] = {
    {"AcrossNorth", {3550, 3580, 3599, 0, 20, 50, 100}},
    {"AllEqual", std::vector<std::uint16_t>(50, 1234)},
    {"Spread", {0, 900, 1800, 2700, 450}},
    {"Cancelling", {900, 2700}},
    {"WithOutOfRange", {1800, 3600, 1790, 0xFFFF, 1810}},
    {"OnlyOutOfRange", {3600, 0xFFFF}},
};

TEST_F(RecordsTest, TheMeansAreThoseAnIndependentSummaryFinds)
{
    // Declared outside the block because the handler holds a reference to it and its size is
    // compared after the recorder is gone.
    std::vector<store::TenMinuteMean> handed;
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        recorder->setMeanHandler([&handed](const store::TenMinuteMean& m) { handed.push_back(m); });
        std::int64_t t = kTen;
        for (std::size_t c = 0; c < std::size(kMeansCases); ++c) {
            for (std::uint16_t tenths : kMeansCases[c].tenths) {
                // The 71 readings, 997 ms apart, end at 70.787 s, so they stay within the interval
                // from 10:00.
                append(*recorder, readingAt(t += 997, static_cast<std::uint8_t>(c + 1), tenths));
            }
        }
        // The last millisecond of the interval, then the first of the next.
        append(*recorder, readingAt(kTen + 10 * kMinute - 1, 1, 100));
        EXPECT_TRUE(handed.empty());
        // Station 1 alone moves on, yet this closes the interval for the six stations, and the
        // means are handed over inside append(), before deliver() is called.
        append(*recorder, readingAt(kTen + 10 * kMinute, 1, 200));
        ASSERT_EQ(handed.size(), std::size(kMeansCases));
        // The next interval's too, by the clock once its grace is over.
        clock = kTen + 20 * kMinute + 4999;
        recorder->deliver();
        EXPECT_EQ(handed.size(), std::size(kMeansCases));
        clock = kTen + 20 * kMinute + 5000;
        recorder->deliver();
        ASSERT_EQ(handed.size(), std::size(kMeansCases) + 1);
        EXPECT_EQ(handed.back().startMs, kTen + 10 * kMinute);
        EXPECT_EQ(handed.back().count, 1u);
    }
    const MeansCheck check = checkMeans(path());
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    EXPECT_EQ(check.checked, static_cast<int>(std::size(kMeansCases)) + 1);
    EXPECT_EQ(check.written, check.checked);

    const FileDump dump = dumpFile(path());
    ASSERT_EQ(dump.means.size(), handed.size());
    // Rows come by start and then station, so index 1 is station 2.
    const MeanRow& allEqual = dump.means[1];
    EXPECT_EQ(allEqual.start, "2026-03-01T10:00:00.000Z");
    EXPECT_EQ(allEqual.station, 2);
    EXPECT_NEAR(*allEqual.mean, 123.4, 1e-9);
    EXPECT_NEAR(*allEqual.sigma, 0.0, 1e-6);
    EXPECT_EQ(allEqual.arcFrom, allEqual.arcTo);
    const MeanRow& cancelling = dump.means[3];
    EXPECT_FALSE(cancelling.mean);
    EXPECT_FALSE(cancelling.sigma);
    EXPECT_EQ(cancelling.count, 2);
    // With no valid reading there is still a row, to hold the out-of-range count; its own count is
    // 0 and it has no arc.
    const MeanRow& onlyOut = dump.means[5];
    EXPECT_EQ(onlyOut.count, 0);
    EXPECT_EQ(onlyOut.outOfRange, 2);
    EXPECT_FALSE(onlyOut.arcFrom);
}

TEST_F(RecordsTest, TheIntervalOpenAtARestartIsSummedUpFromTheFile)
{
    int first = 0;
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        for (std::int64_t t = kTen + 3 * kMinute; t < kTen + 5 * kMinute; t += 1000, ++first) {
            append(*recorder, readingAt(t, 2, static_cast<std::uint16_t>(first * 13 % 3600)));
        }
    }
    EXPECT_TRUE(dumpFile(path()).means.empty()) << "an interval not yet over is not written";

    // Still inside the interval from 10:00, so the reopened recorder has to take it up again and
    // not close it.
    clock = kTen + 6 * kMinute;
    std::vector<store::TenMinuteMean> handed;
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        recorder->setMeanHandler([&handed](const store::TenMinuteMean& m) { handed.push_back(m); });
        const auto open = recorder->openMeans();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].station, 2);
        EXPECT_EQ(open[0].startMs, kTen);
        EXPECT_EQ(open[0].count, static_cast<std::size_t>(first));
        int second = 0;
        for (std::int64_t t = kTen + 6 * kMinute; t < kTen + 8 * kMinute; t += 1000, ++second) {
            append(*recorder, readingAt(t, 2, 1800));
        }
        append(*recorder, readingAt(kTen + 10 * kMinute, 2, 1800));
        ASSERT_EQ(handed.size(), 1u);
        // 120 readings from before the restart and 120 after it. The one at 10:10 ends the
        // interval and is not part of it.
        EXPECT_EQ(handed[0].count, static_cast<std::size_t>(first + second));
    }
    const MeansCheck check = checkMeans(path());
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
    // The interval from 10:10 has a reading but is not over, so it is not checked.
    EXPECT_EQ(check.checked, 1);
}

TEST_F(RecordsTest, AnIntervalThatEndedWhileNothingRecordedIsWrittenOnResuming)
{
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        append(*recorder, readingAt(kTen + 3 * kMinute, 4, 450));
        append(*recorder, readingAt(kTen + 4 * kMinute, 4, 460));
    }
    clock = kTen + 30 * kMinute;
    std::vector<store::TenMinuteMean> handed;
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        recorder->setMeanHandler([&handed](const store::TenMinuteMean& m) { handed.push_back(m); });
        // The interval was over before this opening, so it is not among the open ones. Its mean
        // waits for deliver(), since the handler can be set only after open() has returned.
        EXPECT_TRUE(recorder->openMeans().empty());
        recorder->deliver();
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0].count, 2u);
        EXPECT_EQ(handed[0].startMs, kTen);
    }
    const FileDump dump = dumpFile(path());
    // The intervals from 10:10 and 10:20 passed without readings and get no row.
    ASSERT_EQ(dump.means.size(), 1u);
    EXPECT_EQ(dump.means[0].count, 2);
}

TEST_F(RecordsTest, AMissingFolderIsMade)
{
    const QString nested = dir.filePath(QStringLiteral("记录/台架 1/readings.sqlite"));
    {
        std::string error;
        auto recorder = store::Recorder::open(nested.toStdString(), options(), error);
        ASSERT_TRUE(recorder) << error;
        recorder->append(readingAt(kTen, 1, 1800));
    }
    EXPECT_EQ(dumpFile(nested).readings.size(), 1u);
}

TEST_F(RecordsTest, AReadingOfAMillisecondAlreadyRecordedIsKept)
{
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        recorder->append(readingAt(kTen + 5000, 1, 100));
        recorder->append(readingAt(kTen + 5000, 1, 200)); // the same millisecond
        recorder->append(readingAt(kTen + 5000, 2, 300)); // another station's
        recorder->append(readingAt(kTen + 1000, 1, 400)); // the clock was set back
    }
    const FileDump dump = dumpFile(path());
    // Station 1 already has a reading at 5.000 s, so its second one is moved to 5.001, while
    // station 2 may share 5.000. The reading from the clock set back keeps its earlier time and so
    // comes first in the dump.
    ASSERT_EQ(dump.readings.size(), 4u);
    EXPECT_EQ(dump.readings[0].time, "2026-03-01T10:00:01.000Z");
    EXPECT_EQ(dump.readings[0].raw, 400);
    EXPECT_EQ(dump.readings[1].raw, 100);
    EXPECT_EQ(dump.readings[2].raw, 300);
    EXPECT_EQ(dump.readings[3].time, "2026-03-01T10:00:05.001Z");
    EXPECT_EQ(dump.readings[3].raw, 200);
}

} // namespace

/*
 * Tests a log that numbers readings from 0 and keeps them for a limited time. Fields must come
 * back unchanged, old readings must go without renumbering the rest, and lookup by time must work
 * on times that never fall. Long gaps between readings must not spoil the stored times.
 */
#include "readings/ReadingsLog.h"

#include <gtest/gtest.h>

namespace {

using readings::Reading;
using readings::ReadingsLog;

// The wall time is a fixed distance from the monotonic one, so a test can rebuild the expected
// value from monoMs alone.
Reading readingAt(std::int64_t monoMs, std::uint16_t raw = 1800)
{
    Reading r;
    r.monoMs = monoMs;
    r.wallMs = 1'798'700'000'000LL + monoMs;
    r.station = 1;
    r.raw = raw;
    return r;
}

TEST(ReadingsLog, GivesBackEveryFieldAsAppended)
{
    ReadingsLog log;
    // The second register is absent, 100, 0xFFFF and 0 in turn: neither 0 nor 0xFFFF may stand for
    // "absent" in storage.
    const Reading cases[] = {
        {5, 1'798'708'708'123LL, 1, 0, std::nullopt},
        {55, 1'798'708'708'173LL, 247, 3599, 100},
        {105, 1'798'708'708'223LL, 2, 0xFFFF, 0xFFFF},
        // The wall clock set back by an hour between two readings.
        {155, 1'798'705'108'273LL, 2, 1234, 0},
    };
    for (const Reading& r : cases) {
        log.append(r);
    }
    ASSERT_EQ(log.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(log.at(log.beginSeq() + i), cases[i]) << i;
    }
    EXPECT_FALSE(log.at(2).inRange());
    EXPECT_DOUBLE_EQ(log.at(2).degrees(), 6553.5);
}

TEST(ReadingsLog, KeepsTheNewestDayAndLetsGoOfOlderChunks)
{
    ReadingsLog log;
    const std::int64_t step = 1000;
    std::size_t peakBytes = 0;
    // Two days at one reading a second.
    for (std::int64_t t = 0; t <= 2 * ReadingsLog::kDayMs; t += step) {
        log.append(readingAt(t));
        // Taken after each append, since the memory held at the end would not show a peak on the
        // way.
        peakBytes = std::max(peakBytes, log.bytesHeld());
    }
    EXPECT_EQ(log.monoAt(log.beginSeq()), ReadingsLog::kDayMs) << "exactly a day behind the newest";
    // Both ends of the day are kept, hence one more than the number of steps. The end number below
    // also counts the readings already dropped.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(ReadingsLog::kDayMs / step + 1));
    EXPECT_EQ(log.endSeq(), static_cast<std::uint64_t>(2 * ReadingsLog::kDayMs / step + 1));
    // A day's readings and at most one chunk more: old chunks were freed.
    const std::size_t chunk = ReadingsLog::kChunkReadings * 16;
    EXPECT_LE(peakBytes, (log.size() / ReadingsLog::kChunkReadings + 2) * (chunk + 64));
}

TEST(ReadingsLog, FindsReadingsByTimeAndNeverRunsBackwards)
{
    ReadingsLog log(60'000);
    for (std::int64_t t : {100, 200, 200, 300, 250, 400}) {
        log.append(readingAt(t));
    }
    EXPECT_EQ(log.monoAt(4), 300) << "a time before the newest is taken as the newest";
    // The stored times are 100, 200, 200, 300, 300, 400. Equal times give the first of them, so
    // 200 finds 1; 301 passes both 300s and finds 5; 401 is past the newest and gives the end
    // number, 6.
    const std::pair<std::int64_t, std::uint64_t> cases[] = {
        {0, 0}, {100, 0}, {101, 1}, {200, 1}, {300, 3}, {301, 5}, {401, 6},
    };
    for (const auto& [time, seq] : cases) {
        EXPECT_EQ(log.firstAtOrAfter(time), seq) << time;
    }
}

TEST(ReadingsLog, ChunksEndWhenTheirTimeOffsetsWouldOverflow)
{
    ReadingsLog log(100LL * ReadingsLog::kDayMs);
    // Fifty days are 4,320,000,000 ms, just more than an unsigned 32-bit number holds
    // (4,294,967,295). The log's limit of 100 days keeps the reading at 0 just inside.
    const std::int64_t fiftyDays = 50LL * ReadingsLog::kDayMs;
    for (const std::int64_t t : {std::int64_t{0}, fiftyDays, 2 * fiftyDays}) {
        log.append(readingAt(t, static_cast<std::uint16_t>(t / ReadingsLog::kDayMs)));
    }
    for (std::uint64_t seq = 0; seq < 3; ++seq) {
        EXPECT_EQ(log.monoAt(seq), static_cast<std::int64_t>(seq) * fiftyDays);
        EXPECT_EQ(log.at(seq).wallMs, readingAt(log.monoAt(seq)).wallMs);
        EXPECT_EQ(log.rawAt(seq), seq * 50);
    }
}

} // namespace

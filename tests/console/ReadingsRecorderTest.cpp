/*
 * Records two measurements between a pair of clock readings and checks the stored values, their
 * order and both time stamps.
 */
#include "console/ReadingsRecorder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace console;
using namespace std::chrono;

// Takes a time point of either clock. Cutting to whole milliseconds keeps the order of times, so
// the bounds below hold even when everything happens within one millisecond.
std::int64_t msSince(auto now)
{
    return duration_cast<milliseconds>(now.time_since_epoch()).count();
}

TEST(ReadingsRecorder, StampsEachMeasurementWithBothClocks)
{
    ReadingsRecorder recorder;
    const auto monoBefore = msSince(steady_clock::now());
    const auto wallBefore = msSince(system_clock::now());
    recorder.record(5, 1800, std::nullopt);
    recorder.record(7, 0xFFFF, 100);
    const auto monoAfter = msSince(steady_clock::now());
    const auto wallAfter = msSince(system_clock::now());

    ASSERT_EQ(recorder.log().size(), 2U);
    const readings::Reading first = recorder.log().at(0);
    EXPECT_EQ(first.station, 5);
    EXPECT_EQ(first.raw, 1800);
    EXPECT_FALSE(first.second);
    const readings::Reading second = recorder.log().at(1);
    EXPECT_EQ(second.station, 7);
    EXPECT_EQ(second.raw, 0xFFFF);
    EXPECT_EQ(second.second, 100);
    // The bounds are inclusive because a stamp may equal the reading taken just before or after
    // it.
    for (const readings::Reading& r : {first, second}) {
        EXPECT_GE(r.monoMs, monoBefore);
        EXPECT_LE(r.monoMs, monoAfter);
        EXPECT_GE(r.wallMs, wallBefore);
        EXPECT_LE(r.wallMs, wallAfter);
    }
    EXPECT_LE(first.monoMs, second.monoMs);
}

} // namespace

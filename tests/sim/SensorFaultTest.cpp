#include "SensorBench.h"

#include "link/Crc16.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Exchange::Kind;

struct FaultCase
{
    const char* name;
    sim::FaultPlan plan;
    std::size_t onLine;     // bytes the spoilt reply puts on the line
    std::size_t keptPrefix; // leading bytes still those of the good reply
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

const FaultCase kFaults[] = {
    {"badCrc", {.kind = sim::Fault::BadCrc}, 7, 5},
    {"silence", {.kind = sim::Fault::Silence}, 0, 0},
    {"shortReply", {.kind = sim::Fault::ShortReply}, 3, 3},
    {"garbage", {.kind = sim::Fault::Garbage}, 7, 0},
    {"noise", {.kind = sim::Fault::Noise, .noiseBytes = 64 * 1024}, 64 * 1024, 0},
};

class SimSensorFaults : public testing::TestWithParam<FaultCase>
{
};

// The spoilt reply is read off the line together with the good reply to the
// next request, so the line must carry exactly what the log says was sent
// and the sensor must be itself again once the fault is cleared.
TEST_P(SimSensorFaults, SpoilOneReplyThenRecover)
{
    const FaultCase& c = GetParam();
    SensorBench bench;
    const Bytes good = registerReply(1, 1000);

    bench.sensor.setFault(c.plan);
    bench.line.write(rangeRead(1));
    const auto log = bench.sensor.waitForLog(2, kReplyTimeout);
    ASSERT_EQ(log.size(), 2U);
    ASSERT_EQ(log[1].kind, Kind::Reply);
    const Bytes& spoilt = log[1].bytes;
    ASSERT_EQ(spoilt.size(), c.onLine);
    EXPECT_TRUE(
        std::equal(good.begin(), good.begin() + static_cast<long>(c.keptPrefix), spoilt.begin()));
    EXPECT_FALSE(rtu::crcMatches(spoilt));

    bench.sensor.setFault({});
    Bytes expected = spoilt;
    expected.insert(expected.end(), good.begin(), good.end());
    EXPECT_EQ(bench.exchange(rangeRead(1), expected.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SimSensorFaults, testing::ValuesIn(kFaults));

TEST(SimSensorFaultPlan, StrikesEveryNthReply)
{
    SensorBench bench;
    bench.sensor.setFault({.kind = sim::Fault::BadCrc, .every = 3});
    for (int reply = 1; reply <= 7; ++reply) {
        const Bytes got = bench.exchange(rangeRead(1), 7);
        EXPECT_EQ(rtu::crcMatches(got), reply % 3 != 0) << "reply " << reply;
    }
}

struct TimingCase
{
    const char* name;
    sim::SensorOptions options;
    std::chrono::milliseconds atLeast;
};

void PrintTo(const TimingCase& c, std::ostream* out)
{
    *out << c.name;
}

// Seven reply bytes at 1200 baud, ten bits each, take 58 ms on the wire.
const TimingCase kTimings[] = {
    {"pacedAt1200", {.lineRate = 1200, .pace = true}, 58ms},
    {"delayed", {.replyDelay = 80ms}, 80ms},
};

class SimSensorTiming : public testing::TestWithParam<TimingCase>
{
};

// Only a lower bound: a slow machine can make the reply later, never earlier.
TEST_P(SimSensorTiming, ReplyTakesAtLeastItsTime)
{
    const TimingCase& c = GetParam();
    SensorBench bench(c.options, c.options.lineRate);

    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.exchange(rangeRead(1), 7), registerReply(1, 1000));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, c.atLeast);
}

INSTANTIATE_TEST_SUITE_P(Settings, SimSensorTiming, testing::ValuesIn(kTimings));

} // namespace

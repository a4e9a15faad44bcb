#include "SensorBench.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Exchange::Kind;

Bytes corrupted(Bytes frame)
{
    frame.back() ^= 0x01;
    return frame;
}

struct SilentCase
{
    const char* name;
    Bytes frame; // as sent, CRC and all
    Kind logged; // how the sensor files it
    std::uint16_t rangeAfter = 1000;
    std::uint8_t addressAfter = 1;
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

const SilentCase kSilent[] = {
    {"badCrc", corrupted(rangeRead(1)), Kind::Ignored},
    {"strayBytes", {0x55, 0xAA, 0x01}, Kind::Ignored},
    {"otherAddress", rangeRead(2), Kind::Ignored},
    {"broadcastRead", rangeRead(0), Kind::Request},
    {"broadcastRangeWrite", sealed({0x00, 0x06, 0x0A, 0x05, 0x03, 0x09}), Kind::Request, 777},
    {"broadcastAddressWrite", sealed({0x00, 0x06, 0x0B, 0x00, 0x00, 0x09}), Kind::Request, 1000, 9},
    {"broadcastRangeOutOfRange", sealed({0x00, 0x06, 0x0A, 0x05, 0x00, 0x01}), Kind::Request},
};

class SimSensorSilence : public testing::TestWithParam<SilentCase>
{
};

// A read follows each frame at once: had the frame been answered, that answer
// would come before the read's.
TEST_P(SimSensorSilence, AnswersNothingButActsOnBroadcastWrites)
{
    const SilentCase& c = GetParam();
    SensorBench bench;

    bench.line.write(c.frame);
    EXPECT_EQ(bench.exchange(rangeRead(c.addressAfter), 7),
              registerReply(c.addressAfter, c.rangeAfter));
    EXPECT_EQ(bench.sensor.rangeCoefficient(), c.rangeAfter);
    EXPECT_EQ(bench.sensor.address(), c.addressAfter);

    const auto log = bench.sensor.waitForLog(3, kReplyTimeout);
    ASSERT_EQ(log.size(), 3U);
    EXPECT_EQ(log[0].kind, c.logged);
    EXPECT_EQ(log[0].bytes, c.frame);
}

INSTANTIATE_TEST_SUITE_P(Frames, SimSensorSilence, testing::ValuesIn(kSilent));

// Junk glued to the front of a request, or a half frame before it, must not
// cost the request itself.
TEST(SimSensorResync, FindsTheRequestBehindJunk)
{
    const Bytes junk[] = {{0x00}, {0xFF, 0xFF, 0xFF}, {0x01, 0x03, 0x00, 0x05}, Bytes(300, 0x5A)};
    SensorBench bench;
    for (const Bytes& prefix : junk) {
        Bytes glued = prefix;
        const Bytes request = rangeRead(1);
        glued.insert(glued.end(), request.begin(), request.end());
        EXPECT_EQ(bench.exchange(glued, 7), registerReply(1, 1000)) << prefix.size() << " bytes";
    }
}

struct RateCase
{
    const char* name;
    int sensorRate;
    int toolRate;
};

void PrintTo(const RateCase& c, std::ostream* out)
{
    *out << c.name;
}

const RateCase kRates[] = {
    {"toolFaster", 9600, 19200},
    {"toolSlower", 9600, 4800},
    {"sensorFaster", 115200, 9600},
};

class SimSensorRates : public testing::TestWithParam<RateCase>
{
};

TEST_P(SimSensorRates, MismatchGoesUnansweredUntilTheRatesAgree)
{
    const RateCase& c = GetParam();
    SensorBench bench({.lineRate = c.sensorRate}, c.toolRate);

    bench.line.write(rangeRead(1));
    // The sensor judges the rate when the frame is in, so the line must stay
    // at the wrong rate until it has been filed.
    const auto log = bench.sensor.waitForLog(1, kReplyTimeout);
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].kind, Kind::Ignored);
    EXPECT_NE(log[0].note.find("baud"), std::string::npos) << log[0].note;

    bench.line.setRate(c.sensorRate);
    EXPECT_EQ(bench.exchange(rangeRead(1), 7), registerReply(1, 1000));
}

INSTANTIATE_TEST_SUITE_P(Lines, SimSensorRates, testing::ValuesIn(kRates));

TEST(SimSensorRateChange, ListensAtTheRateSetWhileRunning)
{
    SensorBench bench({}, 19200);
    bench.sensor.setLineRate(19200);
    EXPECT_EQ(bench.exchange(rangeRead(1), 7), registerReply(1, 1000));
}

} // namespace

#include "SensorBench.h"

#include "link/Crc16.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct AnswerCase
{
    const char* name;
    Bytes request; // without its CRC
    Bytes reply;   // without its CRC
    std::uint16_t rangeAfter = 1000;
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

Bytes zeroRegisters(std::uint8_t function, std::uint8_t count)
{
    Bytes reply{0x01, function, static_cast<std::uint8_t>(2 * count)};
    reply.resize(reply.size() + 2U * count, 0);
    return reply;
}

const AnswerCase kAnswers[] = {
    {"directionFromHolding", {0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x04, 0xD2}},
    {"directionFromInput", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01}, {0x01, 0x04, 0x02, 0x04, 0xD2}},
    {"rangeCoefficient", {0x01, 0x03, 0x00, 0x05, 0x00, 0x01}, {0x01, 0x03, 0x02, 0x03, 0xE8}},
    {"unusedRegistersReadZero",
     {0x01, 0x04, 0x00, 0x03, 0x00, 0x03},
     {0x01, 0x04, 0x06, 0x00, 0x00, 0x00, 0x00, 0x03, 0xE8}},
    {"largestBlock", {0x01, 0x03, 0x00, 0x10, 0x00, 125}, zeroRegisters(0x03, 125)},
    {"noRegisters", {0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, {0x01, 0x83, 0x03}},
    {"tooManyRegisters", {0x01, 0x04, 0x00, 0x00, 0x00, 126}, {0x01, 0x84, 0x03}},
    {"registersPastTheEnd", {0x01, 0x03, 0xFF, 0xFF, 0x00, 0x02}, {0x01, 0x83, 0x02}},
    {"unknownFunction", {0x01, 0x01, 0x00, 0x00, 0x00, 0x01}, {0x01, 0x81, 0x01}},
    {"rangeWritten",
     {0x01, 0x06, 0x0A, 0x05, 0x01, 0xF4},
     {0x01, 0x06, 0x0A, 0x05, 0x01, 0xF4},
     500},
    {"lowestRange", {0x01, 0x06, 0x0A, 0x05, 0x00, 20}, {0x01, 0x06, 0x0A, 0x05, 0x00, 20}, 20},
    {"highestRange",
     {0x01, 0x06, 0x0A, 0x05, 0xEA, 0x60},
     {0x01, 0x06, 0x0A, 0x05, 0xEA, 0x60},
     60000},
    {"rangeBelowLowest", {0x01, 0x06, 0x0A, 0x05, 0x00, 19}, {0x01, 0x86, 0x03}},
    {"rangeAboveHighest", {0x01, 0x06, 0x0A, 0x05, 0xEA, 0x61}, {0x01, 0x86, 0x03}},
    {"addressZero", {0x01, 0x06, 0x0B, 0x00, 0x00, 0x00}, {0x01, 0x86, 0x03}},
    {"addressAbove247", {0x01, 0x06, 0x0B, 0x00, 0x00, 248}, {0x01, 0x86, 0x03}},
    {"unwritableRegister", {0x01, 0x06, 0x0A, 0x01, 0x00, 0x01}, {0x01, 0x86, 0x02}},
    {"addressQuery", {0xFA, 0x25, 0x02, 0x00, 0x00, 0x01}, {0xFA, 0x25, 0x01, 0x01}},
};

class SimSensorAnswers : public testing::TestWithParam<AnswerCase>
{
};

// Each answer is followed by a read of register 5, which shows what a write
// did and that the answer carried no stray bytes after it.
TEST_P(SimSensorAnswers, RepliesAndKeepsRegisterFive)
{
    const AnswerCase& c = GetParam();
    SensorBench bench({.direction = 1234});
    const Bytes expected = sealed(c.reply);

    EXPECT_EQ(bench.exchange(sealed(c.request), expected.size()), expected);
    EXPECT_EQ(bench.exchange(rangeRead(1), 7), registerReply(1, c.rangeAfter));
    EXPECT_EQ(bench.sensor.rangeCoefficient(), c.rangeAfter);
    EXPECT_EQ(bench.sensor.address(), 1);
}

INSTANTIATE_TEST_SUITE_P(Requests, SimSensorAnswers, testing::ValuesIn(kAnswers));

// Whole frames written out by hand, so the CRC's byte order is checked
// against something other than the code that computes it.
TEST(SimSensorWire, CrcGoesLowByteFirst)
{
    const struct
    {
        Bytes request;
        Bytes reply;
    } frames[] = {
        {{0x01, 0x04, 0x00, 0x05, 0x00, 0x01, 0x21, 0xCB},
         {0x01, 0x04, 0x02, 0x03, 0xE8, 0xB9, 0x8E}},
        {{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE}, {0xFA, 0x25, 0x01, 0x01, 0xE1, 0x67}},
        {{0x01, 0x06, 0x0A, 0x05, 0x00, 0x05, 0x5A, 0x10}, {0x01, 0x86, 0x03, 0x02, 0x61}},
    };
    SensorBench bench;
    for (const auto& frame : frames) {
        EXPECT_EQ(bench.exchange(frame.request, frame.reply.size()), frame.reply);
    }
}

TEST(SimSensorWire, DirectionWandersWithinRangeAndPulsesChange)
{
    SensorBench bench;
    const Bytes read = sealed({0x01, 0x04, 0x00, 0x00, 0x00, 0x02});
    int lastDirection = -1;
    int lastPulses = -1;
    for (int i = 0; i < 50; ++i) {
        const Bytes reply = bench.exchange(read, 9);
        ASSERT_EQ(reply.size(), 9U);
        ASSERT_TRUE(rtu::crcMatches(reply));
        const int direction = reply[3] << 8 | reply[4];
        const int pulses = reply[5] << 8 | reply[6];
        EXPECT_LE(direction, 3599);
        if (lastDirection >= 0) {
            // Slowly, and through north without a jump.
            const int turn = std::abs(direction - lastDirection);
            EXPECT_LE(std::min(turn, 3600 - turn), 10);
        }
        EXPECT_NE(pulses, lastPulses);
        lastDirection = direction;
        lastPulses = pulses;
    }
}

// A list of values for register 0 is answered in turn, round and round,
// out-of-range values as they are; reads that leave out register 0 do not
// take a turn.
TEST(SimSensorWire, DirectionsComeInTurn)
{
    SensorBench bench({.direction = 1234, .directions = {1800, 0xFFFF, 3600}});
    const Bytes read = sealed({0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
    for (const int expected : {1800, 0xFFFF, 3600, 1800}) {
        EXPECT_EQ(bench.exchange(read, 7), registerReply(1, static_cast<std::uint16_t>(expected)));
        EXPECT_EQ(bench.exchange(rangeRead(1), 7), registerReply(1, 1000));
    }
}

TEST(SimSensorWire, NewAddressAnswersOnlyAfterTheEchoFromTheOldOne)
{
    SensorBench bench;
    const Bytes change = sealed({0x01, 0x06, 0x0B, 0x00, 0x00, 0x07});

    EXPECT_EQ(bench.exchange(change, change.size()), change);
    EXPECT_EQ(bench.sensor.address(), 7);
    // The old address gets nothing, so the first bytes back answer the read
    // to the new one.
    bench.line.write(rangeRead(1));
    EXPECT_EQ(bench.exchange(rangeRead(7), 7), registerReply(7, 1000));
    EXPECT_EQ(bench.exchange(sealed({0xFA, 0x25, 0x02, 0x00, 0x00, 0x01}), 6),
              sealed({0xFA, 0x25, 0x01, 0x07}));
}

// Several sensors on one line: each answers at its own address only, keeps
// its own registers, and a broadcast write reaches all of them.
TEST(SimSensorWire, SeveralStationsAnswerEachForItself)
{
    SensorBench bench({.address = 2, .moreStations = {9, 30}, .direction = 450});
    for (std::uint8_t address : {2, 9, 30}) {
        EXPECT_EQ(bench.exchange(sealed({address, 0x03, 0x00, 0x00, 0x00, 0x01}), 7),
                  registerReply(address, 450));
    }
    const Bytes toNine = sealed({0x09, 0x06, 0x0A, 0x05, 0x01, 0xF4});
    EXPECT_EQ(bench.exchange(toNine, 8), toNine);
    EXPECT_EQ(bench.exchange(rangeRead(9), 7), registerReply(9, 500));
    EXPECT_EQ(bench.exchange(rangeRead(2), 7), registerReply(2, 1000));

    // Nobody is at 3: the first bytes back answer the read after it.
    bench.line.write(sealed({0x03, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(bench.exchange(rangeRead(30), 7), registerReply(30, 1000));

    bench.line.write(sealed({0x00, 0x06, 0x0A, 0x05, 0x00, 0x64}));
    for (std::uint8_t address : {2, 9, 30}) {
        EXPECT_EQ(bench.exchange(rangeRead(address), 7), registerReply(address, 100));
    }
}

TEST(SimSensorWire, RefusesRegistersPastItsLimit)
{
    SensorBench bench({.direction = 450, .registerLimit = 6});
    EXPECT_EQ(bench.exchange(sealed({0x01, 0x03, 0x00, 0x05, 0x00, 0x01}), 7),
              registerReply(1, 1000));
    EXPECT_EQ(bench.exchange(sealed({0x01, 0x04, 0x00, 0x05, 0x00, 0x02}), 5),
              sealed({0x01, 0x84, 0x02}));
}

TEST(SimSensorWire, StationsOnOneLineNeedAddressesOfTheirOwn)
{
    TempFolder folder;
    EXPECT_THROW(sim::SimulatedSensor(folder.path(), 3, {.address = 4, .moreStations = {4}}),
                 std::invalid_argument);
    EXPECT_THROW(sim::SimulatedSensor(folder.path(), 3, {.moreStations = {248}}),
                 std::invalid_argument);
}

} // namespace

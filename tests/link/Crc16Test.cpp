#include "link/Crc16.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CrcCase
{
    std::vector<std::uint8_t> body;
    std::uint8_t sentFirst;
    std::uint8_t sentSecond;
};

class Crc16Examples : public ::testing::TestWithParam<CrcCase>
{
};

TEST_P(Crc16Examples, LowOrderByteGoesIntoHiByteAndIsSentFirst)
{
    const CrcCase& c = GetParam();
    const rtu::CrcBytes crc = rtu::Crc16(c.body, 5);
    EXPECT_EQ(crc.HiByte, c.sentFirst);
    EXPECT_EQ(crc.LoByte, c.sentSecond);

    std::vector<std::uint8_t> frame = c.body;
    frame.push_back(c.sentFirst);
    frame.push_back(c.sentSecond);
    EXPECT_TRUE(rtu::crcMatches(frame));
    frame[2] ^= 0x01;
    EXPECT_FALSE(rtu::crcMatches(frame));
}

// Documented request frames of the sensor, and two of the Modbus standard's
// own examples (read of 10 registers of slave 17; write single coil).
INSTANTIATE_TEST_SUITE_P(
    KnownFrames, Crc16Examples,
    ::testing::Values(CrcCase{{0x02, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x84, 0x39},
                      CrcCase{{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01}, 0x99, 0xFE},
                      CrcCase{{0x02, 0x06, 0x0A, 0x05, 0x03, 0xE8}, 0x9A, 0x9E},
                      CrcCase{{0x01, 0x06, 0x0B, 0x00, 0x00, 0x02}, 0x0A, 0x2F},
                      CrcCase{{0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x76, 0x87},
                      CrcCase{{0x11, 0x05, 0x00, 0xAC, 0xFF, 0x00}, 0x4E, 0x8B}));

TEST(Crc16, MatchesBitwiseReferenceOverEveryByteValue)
{
    // Every byte value exercises both branches of the shift loop; the
    // reference is the textbook polynomial division, written out differently.
    std::vector<std::uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    }
    std::uint32_t reference = 0xFFFF;
    for (std::uint8_t b : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const std::uint32_t in = (b >> bit) & 1U;
            const std::uint32_t out = (reference ^ in) & 1U;
            reference = (reference >> 1) ^ (out != 0U ? 0xA001U : 0U);
        }
    }
    EXPECT_EQ(rtu::modbusCrc(bytes), reference);
}

TEST(Crc16, TooShortToCarryACrcNeverMatches)
{
    const std::vector<std::uint8_t> two = {0xFF, 0xFF};
    EXPECT_FALSE(rtu::crcMatches(two));
    EXPECT_FALSE(rtu::crcMatches({}));
}

} // namespace

#include "link/MbapFrame.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every RTU frame's CRC below is one of the sensor's documented frames or was
// computed with Python's integer arithmetic; every MBAP frame is written out
// by hand from the header's layout.
struct RequestCase
{
    const char* name;
    std::string rtu;
    std::uint16_t transaction;
    std::string adu; // empty: refused
};

void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

const RequestCase kRequests[] = {
    {"Query", "01 03 00 00 00 01 84 0A", 12, "00 0C 00 00 00 06 01 03 00 00 00 01"},
    {"InputQuery", "01 04 00 00 00 01 31 CA", 0x0100, "01 00 00 00 00 06 01 04 00 00 00 01"},
    {"AddressQuery", "FA 25 02 00 00 01 99 FE", 0xFFFF, "FF FF 00 00 00 06 FA 25 02 00 00 01"},
    {"CoefficientWrite", "02 06 0A 05 03 E8 9A 9E", 0, "00 00 00 00 00 06 02 06 0A 05 03 E8"},
    {"AddressChange", "01 06 0B 00 00 02 0A 2F", 0x1234, "12 34 00 00 00 06 01 06 0B 00 00 02"},
    {"MultipleWrite", "01 10 00 00 00 02 04 00 0A 01 02 53 FC", 7,
     "00 07 00 00 00 0B 01 10 00 00 00 02 04 00 0A 01 02"},
    {"FunctionOnly", "01 07 41 E2", 1, "00 01 00 00 00 02 01 07"},
    {"BadCrc", "01 03 00 00 00 01 84 0B", 12, ""},
    {"TooShort", "01 84 0A", 12, ""},
    {"Empty", "", 12, ""},
};

class MbapRequest : public testing::TestWithParam<RequestCase>
{
};

// The station becomes the unit id, the CRC goes, the length counts unit and
// PDU; a frame that is not whole never gets a header.
TEST_P(MbapRequest, IsTheRtuRequestUnderAHeader)
{
    const RequestCase& c = GetParam();
    const auto adu = mbap::fromRtu(hex(c.rtu), c.transaction);
    if (c.adu.empty()) {
        EXPECT_FALSE(adu);
        return;
    }
    ASSERT_TRUE(adu);
    EXPECT_EQ(mbap::wireBytes(*adu), hex(c.adu));
    EXPECT_EQ(adu->length, adu->pdu.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, MbapRequest, testing::ValuesIn(kRequests));

TEST(MbapRequestLimits, TakesTheLongestRtuFrameAndNoLonger)
{
    // 256 bytes is the longest RTU frame: 253 bytes of PDU under the header
    // make the longest ADU, 260 bytes with a length field of 254.
    for (const std::size_t size : {std::size_t{256}, std::size_t{257}}) {
        std::vector<std::uint8_t> frame(size - 2, 0x11);
        frame[1] = 0x10;
        std::uint16_t crc = 0xFFFF; // Modbus CRC-16, written out here once more
        for (const std::uint8_t byte : frame) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
            }
        }
        frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));

        const auto adu = mbap::fromRtu(frame, 1);
        if (size == 256) {
            ASSERT_TRUE(adu);
            EXPECT_EQ(adu->length, 254);
            EXPECT_EQ(mbap::wireBytes(*adu).size(), mbap::kMaxAdu);
        } else {
            EXPECT_FALSE(adu) << size << " bytes";
        }
    }
}

struct BackCase
{
    const char* name;
    mbap::Adu adu;
    std::string wire;
    std::string rtu;
};

void PrintTo(const BackCase& c, std::ostream* out)
{
    *out << c.name;
}

const BackCase kBack[] = {
    {"ReadReply",
     {.transaction = 12, .length = 5, .unit = 1, .pdu = {0x03, 0x02, 0x07, 0x08}},
     "00 0C 00 00 00 05 01 03 02 07 08",
     "01 03 02 07 08 BB B2"},
    {"Exception",
     {.transaction = 13, .length = 3, .unit = 1, .pdu = {0x83, 0x02}},
     "00 0D 00 00 00 03 01 83 02",
     "01 83 02 C0 F1"},
    {"GatewayTargetSilent",
     {.transaction = 0xABCD, .length = 3, .unit = 1, .pdu = {0x83, 0x0B}},
     "AB CD 00 00 00 03 01 83 0B",
     "01 83 0B 00 F7"},
    {"AddressReply",
     {.transaction = 1, .length = 4, .unit = 0xFA, .pdu = {0x25, 0x01, 0x05}},
     "00 01 00 00 00 04 FA 25 01 05",
     "FA 25 01 05 E0 A4"},
    // The fields stand as they are given, so a peer's faults can be made.
    {"LengthAsGiven",
     {.transaction = 0x0102, .protocol = 0x0304, .length = 0xFFFF, .unit = 5, .pdu = {0x04}},
     "01 02 03 04 FF FF 05 04",
     "05 04 03 23"},
};

class MbapBack : public testing::TestWithParam<BackCase>
{
};

TEST_P(MbapBack, WireBytesAndTheRtuFrameOfTheSamePdu)
{
    const BackCase& c = GetParam();
    EXPECT_EQ(mbap::wireBytes(c.adu), hex(c.wire));
    EXPECT_EQ(mbap::toRtu(c.adu), hex(c.rtu));
}

INSTANTIATE_TEST_SUITE_P(Frames, MbapBack, testing::ValuesIn(kBack));

} // namespace

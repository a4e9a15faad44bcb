#include "bus/ReplyFramer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using bus::Cut;
using Bytes = std::vector<std::uint8_t>;

// Frames written out by hand, their CRCs computed by a separate Python
// implementation of the Modbus CRC, so the framer is not measured
// against the code that computes CRCs here.
const Bytes kReply = {0x01, 0x03, 0x02, 0x04, 0xD2, 0x3A, 0xD9};        // 123.4°
const Bytes kException = {0x01, 0x83, 0x02, 0xC0, 0xF1};                // illegal address
const Bytes kOtherStation = {0x05, 0x03, 0x02, 0x03, 0x84, 0x49, 0x17}; // station 5
const Bytes kBadCrc = {0x01, 0x03, 0x02, 0x04, 0xD2, 0x3A, 0xD8};

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

struct CutCase
{
    const char* name;
    Bytes held;
    bool silent;
    Cut::Kind kind;
    std::size_t length;
};

void PrintTo(const CutCase& c, std::ostream* out)
{
    *out << c.name;
}

const CutCase kCuts[] = {
    {"nothingYet", {}, false, Cut::Kind::Incomplete, 0},
    {"replyWhole", kReply, false, Cut::Kind::Reply, 7},
    {"replyHalf", Bytes(kReply.begin(), kReply.begin() + 4), false, Cut::Kind::Incomplete, 0},
    {"replyHalfAtSilence", Bytes(kReply.begin(), kReply.begin() + 4), true, Cut::Kind::Damaged, 4},
    {"replyWithTrailingByte", join({kReply, {0x00}}), false, Cut::Kind::Reply, 7},
    {"exception", kException, false, Cut::Kind::Exception, 5},
    {"otherStationFirst", join({kOtherStation, kReply}), false, Cut::Kind::Stray, 7},
    // A bad CRC is not decided while bytes may still come: only silence ends it.
    {"badCrcArriving", kBadCrc, false, Cut::Kind::Incomplete, 0},
    {"badCrcAtSilence", kBadCrc, true, Cut::Kind::Damaged, 7},
    {"noiseAtSilence", {0xFF, 0x00, 0x13}, true, Cut::Kind::Damaged, 3},
    {"otherStationAtSilence", kOtherStation, true, Cut::Kind::Stray, 7},
};

class ReplyFramerCut : public testing::TestWithParam<CutCase>
{
};

TEST_P(ReplyFramerCut, DividesTheBuffer)
{
    const CutCase& c = GetParam();
    const auto expected = rtu::expectedReply(rtu::queryFrame(1, 0x03, 0, 1));
    const Cut cut =
        c.silent ? bus::cutAtSilence(expected, c.held) : bus::cutArriving(expected, c.held);
    EXPECT_EQ(cut.kind, c.kind);
    EXPECT_EQ(cut.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Buffers, ReplyFramerCut, testing::ValuesIn(kCuts));

} // namespace

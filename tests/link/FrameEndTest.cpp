#include "link/FrameEnd.h"
#include "support/FramingCases.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using End = FramingFrame::End;
using rtu::Direction;

rtu::RequestFrame requestOf(const char* text)
{
    const auto bytes = hex(text);
    rtu::RequestFrame frame{};
    std::copy_n(bytes.begin(), frame.size(), frame.begin());
    return frame;
}

class FrameEndRule : public testing::TestWithParam<FramingCase>
{
};

// Each frame of the table ends where the rule says: at its length, or after
// the silence it needs, which is the adapter hold only while its length is
// pending.
TEST_P(FrameEndRule, SaysWhereEachFrameEnds)
{
    const FramingCase& c = GetParam();
    const rtu::FrameTiming timing = rtu::frameTiming(c.baud);
    EXPECT_EQ(timing.characterNs, framingCharacterNs(c.baud));
    const auto cuts = framingCuts(c);
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const FramingFrame& frame = c.frames[i];
        const auto bytes = std::span<const std::uint8_t>(cuts[i].bytes);
        ASSERT_EQ(bytes.size(), frame.length);
        switch (frame.end) {
        case End::Length:
            EXPECT_EQ(rtu::frameLength(Direction::Reply, bytes), frame.length);
            EXPECT_TRUE(rtu::lengthPending(Direction::Reply, bytes.first(frame.length - 1)));
            EXPECT_FALSE(rtu::lengthPending(Direction::Reply, bytes));
            break;
        case End::Cap:
            EXPECT_EQ(frame.length, rtu::kMaxFrame);
            EXPECT_FALSE(rtu::lengthPending(Direction::Reply, bytes));
            break;
        case End::Gap:
        case End::Hold: {
            const bool pending = rtu::lengthPending(Direction::Reply, bytes);
            EXPECT_EQ(pending, frame.end == End::Hold);
            EXPECT_EQ(rtu::silenceEndNs(timing, pending, cuts[i].lastReadNs),
                      framingEndNs(c.baud, frame.end, cuts[i].lastReadNs));
            break;
        }
        }
    }
}

// The window's display of a reply that stopped short: shown once the silence
// has ended the first frame with fewer bytes than the request awaits, and
// looked at again exactly when it can have; a reply with all its bytes is
// never cut short.
TEST_P(FrameEndRule, CutsAReplyShortOnlyOnceTheSilenceEndsIt)
{
    const FramingCase& c = GetParam();
    const rtu::FrameTiming timing = rtu::frameTiming(c.baud);
    const std::size_t expected = rtu::expectedReply(requestOf(c.request)).length;
    const FramingFrame& frame = c.frames.front();
    const auto bytes = framingCuts(c).front().bytes;
    if (bytes.size() >= expected) {
        const rtu::ShortReply reply = rtu::shortReply(timing, expected, bytes, 3'600'000'000'000);
        EXPECT_FALSE(reply.cutShort);
        EXPECT_FALSE(reply.lookAgainInNs);
        return;
    }
    const End silence = frame.end == End::Hold ? End::Hold : End::Gap;
    const std::int64_t quiet = framingEndNs(c.baud, silence, 0);
    const rtu::ShortReply early = rtu::shortReply(timing, expected, bytes, quiet - 1);
    EXPECT_FALSE(early.cutShort);
    EXPECT_EQ(early.lookAgainInNs, 1);
    EXPECT_TRUE(rtu::shortReply(timing, expected, bytes, quiet).cutShort);
}

INSTANTIATE_TEST_SUITE_P(Framing, FrameEndRule, testing::ValuesIn(framingCases()),
                         [](const auto& info) { return framingCaseName(info.param); });

TEST(FrameEnd, NothingIsCutShortBeforeTheFirstByte)
{
    const rtu::ShortReply reply = rtu::shortReply(rtu::frameTiming(9600), 7, {}, 1'000'000'000);
    EXPECT_FALSE(reply.cutShort);
    EXPECT_FALSE(reply.lookAgainInNs);
}

// A line that hands over whole frames (Modbus TCP) has no silence to wait
// for: a frame short of its length has ended as it came.
TEST(FrameEnd, WholeFramesNeedNoSilence)
{
    const rtu::FrameTiming timing = rtu::frameTiming(0);
    EXPECT_EQ(rtu::silenceEndNs(timing, true, 5'000), 5'000);
    EXPECT_TRUE(rtu::shortReply(timing, 7, hex("01 03 02 07"), 0).cutShort);
}

TEST(FrameEnd, ExpectsTheLengthEachRequestIsAnsweredWith)
{
    const struct
    {
        rtu::RequestFrame request;
        std::uint8_t station;
        std::uint8_t function;
        std::size_t length;
    } rows[] = {
        {rtu::queryFrame(7, 0x04, 0, 24), 7, 0x04, 53},
        {rtu::parameterReadFrame(2, 0x03, 5), 2, 0x03, 7},
        {rtu::parameterWriteFrame(2, 4, 1000), 2, 0x06, 8},
        {rtu::addressChangeFrame(1, 5), 1, 0x06, 8},
        {rtu::addressReadFrame(), 0xFA, 0x25, 6},
    };
    for (const auto& row : rows) {
        const auto expected = rtu::expectedReply(row.request);
        EXPECT_EQ(expected.station, row.station);
        EXPECT_EQ(expected.function, row.function);
        EXPECT_EQ(expected.length, row.length);
    }
}

} // namespace

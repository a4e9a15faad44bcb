#include "listening/ListeningSession.h"
#include "listening/FrameRow.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Listening for an output that writes each frame once: frames handed over
// in order once nothing more will be said of them, and counted on both sides.
namespace {

using listening::HeardFrame;
using listening::ListeningSession;
using listening::Side;

constexpr std::int64_t ms = 1'000'000;
const char* const readOne = "01 03 00 00 00 01 84 0A";

std::vector<std::string> hexes(const std::vector<HeardFrame>& frames)
{
    std::vector<std::string> out;
    for (const HeardFrame& frame : frames) {
        out.push_back(listening::frameRow(frame).hex + (frame.unanswered ? " (无应答)" : ""));
    }
    return out;
}

TEST(ListeningSession, HoldsFramesUntilTheRequestBeforeThemIsSettled)
{
    ListeningSession session(9600);
    session.received(hex(readOne), 1 * ms);
    EXPECT_TRUE(session.take().empty()) << "its reply may still come";
    session.received(hex("01 03 02 07 08 BB B2"), 11 * ms);
    EXPECT_EQ(hexes(session.take()), (std::vector<std::string>{readOne, "01 03 02 07 08 BB B2"}));

    session.received(hex(readOne), 100 * ms);
    session.received(hex("FF 00 FF"), 150 * ms);
    session.poll(200 * ms);
    EXPECT_TRUE(session.take().empty()) << "noise after a request waits for its fate";
    session.received(hex("05 03 00 00 00 02 C5 8F"), 300 * ms);
    EXPECT_EQ(hexes(session.take()),
              (std::vector<std::string>{std::string(readOne) + " (无应答)", "FF 00 FF"}));

    // Listening ends before the last request's reply: handed over as it is,
    // with the frame that was still open.
    session.received(hex("05 03 04"), 310 * ms);
    EXPECT_EQ(hexes(session.finish()),
              (std::vector<std::string>{"05 03 00 00 00 02 C5 8F", "05 03 04"}));
    EXPECT_TRUE(session.take().empty());
}

// A conversation with one of everything: each count is worked out by hand
// from the frames.
TEST(ListeningSession, CountsBothSides)
{
    ListeningSession session(9600);
    const std::vector<std::pair<const char*, std::int64_t>> heard = {
        {"05 03 00 00 00 02 C5 8F", 1 * ms},
        {"05 03 04 0E 10 00 2A 3D 01", 11 * ms}, // 10 ms after its request
        {readOne, 100 * ms},                     // left unanswered
        {readOne, 200 * ms},
        {"01 03 02 07 08 BB B3", 230 * ms},    // its reply, 30 ms, CRC wrong
        {"FF 00 FF", 300 * ms},                // noise
        {"01 03 00 00 00 01 84 0B", 400 * ms}, // CRC wrong, left unanswered
        {"05 03 00 00 00 02 C5 8F", 500 * ms},
        {"05 83 02 81 30", 520 * ms},       // an exception, 20 ms
        {"02 03 02 01 2C FC 09", 600 * ms}, // answers nothing heard
    };
    for (const auto& [bytes, at] : heard) {
        session.poll(at);
        session.received(hex(bytes), at);
    }
    const auto frames = session.finish();
    ASSERT_EQ(frames.size(), heard.size());

    const listening::TallyCounts counts = session.counts();
    EXPECT_EQ(counts.frames, 10U);
    EXPECT_EQ(counts.requests, 5U);
    EXPECT_EQ(counts.replies, 4U);
    EXPECT_EQ(counts.unknown, 1U);
    EXPECT_EQ(counts.unpairedReplies, 1U);
    EXPECT_EQ(counts.badCrcRequests, 1U);
    EXPECT_EQ(counts.badCrcReplies, 1U);
    EXPECT_EQ(counts.badCrc(), 2U);
    EXPECT_EQ(counts.exceptions, 1U);
    EXPECT_EQ(counts.unanswered, 2U);
    // Within the 0.1 % the reply times are kept to.
    ASSERT_TRUE(counts.medianReplyNs && counts.p99ReplyNs);
    EXPECT_NEAR(static_cast<double>(*counts.medianReplyNs), 20e6, 20e3);
    EXPECT_NEAR(static_cast<double>(*counts.p99ReplyNs), 30e6, 30e3);
    EXPECT_EQ(counts.stations, (std::vector<std::uint8_t>{1, 2, 5}));
    EXPECT_EQ(counts.functions, (std::vector<std::uint8_t>{0x03}));

    EXPECT_EQ(listening::tallyText(counts),
              "帧 10，请求 5，应答 4，无应答 2，CRC 错误 2，异常 1，无法识别 1，应答时间中位数 " +
                  listening::millisecondsText(*counts.medianReplyNs) + " ms，p99 " +
                  listening::millisecondsText(*counts.p99ReplyNs) + " ms，站 1、2、5，功能码 03");
}

TEST(ListeningSession, SaysLittleOfASilentLine)
{
    ListeningSession session(19200);
    session.poll(1000 * ms);
    EXPECT_TRUE(session.finish().empty());
    EXPECT_EQ(listening::tallyText(session.counts()),
              "帧 0，请求 0，应答 0，无应答 0，CRC 错误 0，异常 0");
}

} // namespace

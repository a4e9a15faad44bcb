#include "link/RtuFramer.h"
#include "support/FramingCases.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Cut = rtu::ReceivedFrame::Cut;

std::string text(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::uint8_t byte : bytes) {
        static const char digits[] = "0123456789ABCDEF";
        out += out.empty() ? "" : " ";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

Cut cutOf(FramingFrame::End end)
{
    switch (end) {
    case FramingFrame::End::Length:
        return Cut::Length;
    case FramingFrame::End::Cap:
        return Cut::Limit;
    default:
        return Cut::Silence;
    }
}

void feed(rtu::RtuFramer& framer, const std::vector<FramingPiece>& pieces,
          std::vector<rtu::ReceivedFrame>& frames)
{
    for (const FramingPiece& piece : pieces) {
        framer.poll(piece.readNs, frames);
        framer.push(hex(piece.bytes), piece.readNs, frames);
    }
}

std::vector<std::pair<std::string, Cut>> cutsOf(const std::vector<rtu::ReceivedFrame>& frames)
{
    std::vector<std::pair<std::string, Cut>> got;
    for (const auto& frame : frames) {
        got.emplace_back(text(frame.bytes), frame.cut);
    }
    return got;
}

class FramerOnTheFramingTable : public ::testing::TestWithParam<FramingCase>
{
};

// The monitor's framer cuts every frame of the shared table where the rule
// says, and a frame left open at the end closes exactly when its silence
// has passed, not a nanosecond before.
TEST_P(FramerOnTheFramingTable, CutsFramesAsTheLineDoes)
{
    const FramingCase& c = GetParam();
    rtu::RtuFramer framer(c.baud);
    std::vector<rtu::ReceivedFrame> frames;
    feed(framer, c.pieces, frames);
    const auto cuts = framingCuts(c);
    if (framer.open()) {
        const auto end = framingEndNs(c.baud, c.frames.back().end, cuts.back().lastReadNs);
        ASSERT_EQ(framer.deadlineNs(), end);
        const std::size_t closed = frames.size();
        framer.poll(end - 1, frames);
        EXPECT_EQ(frames.size(), closed);
        framer.poll(end, frames);
        EXPECT_FALSE(framer.open());
    }
    std::vector<std::pair<std::string, Cut>> expected;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
        expected.emplace_back(text(cuts[i].bytes), cutOf(c.frames[i].end));
    }
    EXPECT_EQ(cutsOf(frames), expected);
}

INSTANTIATE_TEST_SUITE_P(Framing, FramerOnTheFramingTable, ::testing::ValuesIn(framingCases()),
                         [](const auto& info) { return framingCaseName(info.param); });

// A bad CRC where the length said the frame ends: what follows at once is
// not trusted to start a frame, until the line falls silent. The request
// core does not cut there at all (it waits for the silence), so this is the
// monitor's alone.
TEST(Framer, ResynchronisesAfterABadFrame)
{
    rtu::RtuFramer framer(9600);
    std::vector<rtu::ReceivedFrame> frames;
    feed(framer,
         {{"01 03 02 07 09 BB B2 01 03 02 07 08 BB B2", 1'000'000},
          {"01 03 02 07 08 BB B2", 30'000'000}},
         frames);
    EXPECT_EQ(cutsOf(frames),
              (std::vector<std::pair<std::string, Cut>>{{"01 03 02 07 09 BB B2", Cut::Length},
                                                        {"01 03 02 07 08 BB B2", Cut::Silence},
                                                        {"01 03 02 07 08 BB B2", Cut::Length}}));
}

TEST(Framer, SilenceCutsOnlyOnceTheGapHasPassed)
{
    rtu::RtuFramer framer(9600);
    std::vector<rtu::ReceivedFrame> frames;
    framer.push(hex("01 41 00 00 51 CC"), 1'000'000, frames);
    ASSERT_TRUE(framer.deadlineNs());
    // A character may have begun just before the poll and be still on its
    // way: the gap counts only up to one character time before it.
    const std::int64_t due = framingEndNs(9600, FramingFrame::End::Gap, 1'000'000);
    EXPECT_EQ(*framer.deadlineNs(), due);
    framer.poll(due - 1, frames);
    EXPECT_TRUE(frames.empty());
    framer.poll(due, frames);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].firstNs, 1'000'000);
    EXPECT_FALSE(framer.deadlineNs());
}

TEST(Framer, FlushClosesTheOpenFrame)
{
    rtu::RtuFramer framer(9600);
    std::vector<rtu::ReceivedFrame> frames;
    framer.push(hex("01 03 02"), 1'000'000, frames);
    framer.flush(frames);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(text(frames[0].bytes), "01 03 02");
    EXPECT_EQ(frames[0].cut, Cut::Flushed);
}

TEST(Framer, NoFrameGrowsBeyond256Bytes)
{
    rtu::RtuFramer framer(9600);
    std::vector<rtu::ReceivedFrame> frames;
    // 300 zero bytes in one read: function 00 has no length, and the line
    // never falls silent.
    framer.push(std::vector<std::uint8_t>(300, 0), 1'000'000, frames);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].bytes.size(), 256U);
    EXPECT_EQ(frames[0].cut, Cut::Limit);
    framer.poll(400'000'000, frames);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[1].bytes.size(), 44U);

    // A read reply whose byte count says 260 bytes is cut at 256 too.
    std::vector<std::uint8_t> longReply = hex("01 03 FF");
    longReply.resize(300, 0x55);
    frames.clear();
    framer.push(longReply, 500'000'000, frames);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].bytes.size(), 256U);
    EXPECT_EQ(frames[0].cut, Cut::Limit);
}

TEST(Framer, NoiseBurstMakesAFewHundredBoundedFrames)
{
    rtu::RtuFramer framer(115200);
    std::vector<rtu::ReceivedFrame> frames;
    std::uint32_t seed = 12345;
    std::vector<std::uint8_t> noise(64 * 1024);
    for (auto& byte : noise) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    // As a USB adapter delivers it: 4 KiB reads, back to back.
    for (std::size_t at = 0; at < noise.size(); at += 4096) {
        framer.push(std::span(noise).subspan(at, 4096), 1'000'000 + std::int64_t(at) * 86'805,
                    frames);
    }
    framer.flush(frames);
    std::size_t total = 0;
    for (const auto& frame : frames) {
        EXPECT_LE(frame.bytes.size(), 256U);
        total += frame.bytes.size();
    }
    EXPECT_EQ(total, noise.size());
    EXPECT_LE(frames.size(), 300U);
}

} // namespace

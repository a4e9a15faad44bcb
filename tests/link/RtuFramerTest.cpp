#include "link/RtuFramer.h"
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

// Character times (ten bits each), computed here rather than taken from the
// code under test: 4800 baud 2083333 ns, 9600 1041666 ns, 19200 520833 ns,
// 115200 86805 ns. The frame gap is 3.5 of them, and 1.75 ms above 19200.
std::int64_t characterNs(int baud)
{
    return 10'000'000'000LL / baud;
}

std::int64_t gapNs(int baud)
{
    return baud > 19200 ? 1'750'000 : 35'000'000'000LL / baud;
}

struct Chunk
{
    std::string bytes;
    std::int64_t atNs;
};

// Bytes as a UART hands them over one by one: each arrives a character time
// after the one before, the first at `startNs`.
std::vector<Chunk> byteByByte(const std::string& bytes, std::int64_t startNs, int baud)
{
    std::vector<Chunk> chunks;
    std::int64_t at = startNs;
    for (std::uint8_t byte : hex(bytes)) {
        chunks.push_back({text({byte}), at});
        at += characterNs(baud);
    }
    return chunks;
}

// The arrival of the first byte of a frame that follows one whose last byte
// arrived at `lastNs`, after `silenceNs` of silence on the line.
std::int64_t after(std::int64_t lastNs, std::int64_t silenceNs, int baud)
{
    return lastNs + characterNs(baud) + silenceNs;
}

struct StreamCase
{
    const char* name;
    int baud;
    std::vector<Chunk> chunks;
    std::int64_t pollAtNs; // 0: no poll at the end
    std::vector<std::pair<std::string, Cut>> frames;
};

std::vector<Chunk> join(std::vector<Chunk> a, const std::vector<Chunk>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Two frames of a function with no length of their own (41), the second after
// `silence` of silence.
StreamCase lengthless(const char* name, int baud, std::int64_t silence, bool twoFrames)
{
    const std::string frame = "01 41 00 00 51 CC";
    const auto first = byteByByte(frame, 1'000'000, baud);
    const std::int64_t last = first.back().atNs;
    const auto second = byteByByte(frame, after(last, silence, baud), baud);
    const std::int64_t end = second.back().atNs + characterNs(baud) + gapNs(baud);
    if (twoFrames) {
        return {
            name, baud, join(first, second), end, {{frame, Cut::Silence}, {frame, Cut::Silence}}};
    }
    return {name, baud, join(first, second), end, {{frame + " " + frame, Cut::Silence}}};
}

std::vector<StreamCase> streamCases()
{
    std::vector<StreamCase> cases;
    for (int baud : {4800, 19200, 115200}) {
        const std::string rate = std::to_string(baud);
        cases.push_back(lengthless("GapJustOver", baud, gapNs(baud) + 1000, true));
        cases.push_back(lengthless("GapJustUnder", baud, gapNs(baud) - 1000, false));
    }
    cases.push_back(lengthless("GapJustOver", 9600, gapNs(9600) + 1000, true));
    cases.push_back(lengthless("GapJustUnder", 9600, gapNs(9600) - 1000, false));

    cases.push_back({"ReplySplitAcrossReads",
                     9600,
                     {{"01 03", 1'000'000}, {"02 07", 2'000'000}, {"08 BB B2", 4'000'000}},
                     0,
                     {{"01 03 02 07 08 BB B2", Cut::Length}}});
    // A USB adapter's latency timer holds the rest of the frame for 10 ms:
    // its length is known, so the pause does not cut it.
    cases.push_back({"ReplyHeldBackByAnAdapter",
                     19200,
                     {{"01 03 02", 1'000'000}, {"07 08 BB B2", 11'000'000}},
                     0,
                     {{"01 03 02 07 08 BB B2", Cut::Length}}});
    // Held back before the byte count came: the length is still to come, so
    // the pause does not cut it either.
    cases.push_back({"ReplyHeldBackBeforeItsByteCount",
                     9600,
                     {{"01 03", 1'000'000}, {"02 07 08 BB B2", 12'000'000}},
                     0,
                     {{"01 03 02 07 08 BB B2", Cut::Length}}});
    // And a burst that holds two frames is cut between them by length.
    cases.push_back({"TwoRepliesInOneRead",
                     115200,
                     {{"01 03 02 07 08 BB B2 01 85 01 83 50", 1'000'000}},
                     0,
                     {{"01 03 02 07 08 BB B2", Cut::Length}, {"01 85 01 83 50", Cut::Length}}});
    cases.push_back(
        {"EchoAndAddressReply",
         9600,
         {{"01 06 0A 05 03 E8 9A AD FA 25 01 07 61 65", 1'000'000}},
         0,
         {{"01 06 0A 05 03 E8 9A AD", Cut::Length}, {"FA 25 01 07 61 65", Cut::Length}}});
    cases.push_back(
        {"BackToBackRepliesByteByByte",
         4800,
         byteByByte("01 03 02 07 08 BB B2 01 03 02 07 08 BB B2", 1'000'000, 4800),
         0,
         {{"01 03 02 07 08 BB B2", Cut::Length}, {"01 03 02 07 08 BB B2", Cut::Length}}});
    // A reply that stops short waits 20 ms for the rest, then closes.
    cases.push_back({"ShortReplyClosesAfterTheHold",
                     9600,
                     {{"01 03 02 07", 1'000'000}},
                     23'000'000,
                     {{"01 03 02 07", Cut::Silence}}});
    cases.push_back(
        {"ShortReplyStillOpenWithinTheHold", 9600, {{"01 03 02 07", 1'000'000}}, 19'000'000, {}});
    // A bad CRC where the length said the frame ends: what follows at once is
    // not trusted to start a frame, until the line falls silent.
    cases.push_back({"ResynchronisesAfterABadFrame",
                     9600,
                     {{"01 03 02 07 09 BB B2 01 03 02 07 08 BB B2", 1'000'000},
                      {"01 03 02 07 08 BB B2", 30'000'000}},
                     0,
                     {{"01 03 02 07 09 BB B2", Cut::Length},
                      {"01 03 02 07 08 BB B2", Cut::Silence},
                      {"01 03 02 07 08 BB B2", Cut::Length}}});
    return cases;
}

class FramerStreams : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(FramerStreams, CutsFramesAsTheLineDoes)
{
    const StreamCase& c = GetParam();
    rtu::RtuFramer framer(c.baud);
    std::vector<rtu::ReceivedFrame> frames;
    for (const Chunk& chunk : c.chunks) {
        framer.poll(chunk.atNs, frames);
        framer.push(hex(chunk.bytes), chunk.atNs, frames);
    }
    if (c.pollAtNs != 0) {
        framer.poll(c.pollAtNs, frames);
    }
    std::vector<std::pair<std::string, Cut>> got;
    for (const auto& frame : frames) {
        got.emplace_back(text(frame.bytes), frame.cut);
    }
    EXPECT_EQ(got, c.frames);
}

INSTANTIATE_TEST_SUITE_P(Streams, FramerStreams, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) {
                             return std::string(info.param.name) + "At" +
                                    std::to_string(info.param.baud);
                         });

TEST(Framer, SilenceCutsOnlyOnceTheGapHasPassed)
{
    rtu::RtuFramer framer(9600);
    std::vector<rtu::ReceivedFrame> frames;
    framer.push(hex("01 41 00 00 51 CC"), 1'000'000, frames);
    ASSERT_TRUE(framer.deadlineNs());
    // A character may have begun just before the poll and be still on its
    // way: the gap counts only up to one character time before it.
    const std::int64_t due = 1'000'000 + characterNs(9600) + gapNs(9600);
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

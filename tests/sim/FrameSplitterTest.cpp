/*
 * Feeds FrameSplitter byte streams cut in different ways and checks the pieces it gives back, each
 * marked as a good request or as junk. The test feeds a case's chunks in order, reports silence
 * where asked, and compares the pieces collected over all calls. In each case the wanted pieces,
 * put end to end, are the very bytes fed, so junk is handed on and not dropped.
 */
#include "FrameSplitter.h"
#include "SensorModel.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Six bytes and a two-byte CRC make 8, which the slice bounds in the table count on.
Bytes frame(std::uint8_t address)
{
    Bytes bytes{address, 0x03, 0x00, 0x05, 0x00, 0x01};
    sim::appendCrc(bytes);
    return bytes;
}

Bytes joined(std::initializer_list<Bytes> runs)
{
    Bytes all;
    for (const Bytes& run : runs) {
        all.insert(all.end(), run.begin(), run.end());
    }
    return all;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)};
}

struct Chunk
{
    Bytes bytes;
    bool silenceAfter = false;
};

struct SplitCase
{
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<sim::FrameSplitter::Piece> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.name;
}

// Turns the 0x05 in byte 3 into 0x45 and leaves the CRC as it was, so the two no longer match.
Bytes damaged(Bytes bytes)
{
    bytes[3] ^= 0x40;
    return bytes;
}

// Of the damaged frames, one is followed by a good frame and the other by silence; either must be
// enough to give it up.
const SplitCase kSplits[] = {
    {"wholeFrame", {{frame(1)}}, {{frame(1), true}}},
    {"backToBack", {{joined({frame(1), frame(2)})}}, {{frame(1), true}, {frame(2), true}}},
    {"splitAcrossReads", {{slice(frame(1), 0, 3)}, {slice(frame(1), 3, 8)}}, {{frame(1), true}}},
    {"junkBefore", {{joined({{0xAA, 0xBB}, frame(1)})}}, {{{0xAA, 0xBB}, false}, {frame(1), true}}},
    {"damagedFrameBefore",
     {{damaged(frame(1))}, {frame(2)}},
     {{damaged(frame(1)), false}, {frame(2), true}}},
    {"halfFrameGivenUpAtSilence",
     {{slice(frame(1), 0, 5), true}, {frame(2)}},
     {{slice(frame(1), 0, 5), false}, {frame(2), true}}},
    {"damagedFrameGivenUpAtSilence", {{damaged(frame(1)), true}}, {{damaged(frame(1)), false}}},
    {"longJunkRun",
     {{joined({Bytes(64 * 1024, 0x5A), frame(7)})}},
     {{Bytes(64 * 1024, 0x5A), false}, {frame(7), true}}},
};

class SimFrameSplitter : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SimFrameSplitter, CutsRequestsOutOfTheStream)
{
    const SplitCase& c = GetParam();
    sim::FrameSplitter splitter;
    std::vector<sim::FrameSplitter::Piece> pieces;
    const auto keep = [&](std::vector<sim::FrameSplitter::Piece> more) {
        pieces.insert(pieces.end(), more.begin(), more.end());
    };
    for (const Chunk& chunk : c.chunks) {
        keep(splitter.feed(chunk.bytes));
        if (chunk.silenceAfter) {
            keep(splitter.silence());
        }
    }

    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].frame, c.pieces[i].frame) << "piece " << i;
        EXPECT_EQ(pieces[i].bytes, c.pieces[i].bytes) << "piece " << i;
    }
    // Each stream here ends on a piece boundary, so no bytes may remain inside.
    EXPECT_FALSE(splitter.holding());
}

INSTANTIATE_TEST_SUITE_P(Streams, SimFrameSplitter, testing::ValuesIn(kSplits));

} // namespace

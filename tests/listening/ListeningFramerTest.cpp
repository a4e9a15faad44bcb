#include "listening/ListeningFramer.h"
#include "support/FramingCases.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

// Frames heard on a line the tool only listens to, cut and told from tables.
// Every frame below was written out by hand with its CRC computed by a
// separate Python implementation of the Modbus CRC; the times come from the
// line's rate alone.

namespace {

using listening::HeardFrame;
using listening::ListeningFramer;
using listening::Side;
using Cut = HeardFrame::Cut;

constexpr std::int64_t ms = 1'000'000;
constexpr std::uint64_t none = HeardFrame::kNone;

const std::string readOne = "01 03 00 00 00 01 84 0A";
const std::string readOneReply = "01 03 02 07 08 BB B2";
const std::string readOneBadCrc = "01 03 02 07 08 BB B3";
const std::string readTwo = "01 03 00 00 00 02 C4 0B";
const std::string rangeWrite = "01 06 0A 05 01 F4 9A 04";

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

std::string sideName(Side side)
{
    switch (side) {
    case Side::Request:
        return "request";
    case Side::Reply:
        return "reply";
    case Side::Unknown:
        return "unknown";
    }
    return "?";
}

std::string cutName(Cut cut)
{
    switch (cut) {
    case Cut::Length:
        return "length";
    case Cut::Silence:
        return "silence";
    case Cut::Limit:
        return "limit";
    case Cut::Flushed:
        return "flushed";
    }
    return "?";
}

// A frame as the table states it: which earlier frame (by its place in the
// table) it answers or leaves unanswered.
struct Heard
{
    std::string bytes;
    Side side;
    Cut cut = Cut::Length;
    bool crcCorrect = true;
    std::uint64_t answers = none;
    std::uint64_t leftUnanswered = none;
    std::optional<std::int64_t> replyNs{};

    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    out << "{" << h.bytes << ", " << sideName(h.side) << ", " << cutName(h.cut)
        << (h.crcCorrect ? "" : ", bad CRC");
    if (h.answers != none) {
        out << ", answers " << h.answers;
    }
    if (h.leftUnanswered != none) {
        out << ", leaves " << h.leftUnanswered << " unanswered";
    }
    if (h.replyNs) {
        out << ", reply " << *h.replyNs << " ns";
    }
    return out << "}";
}

struct Case
{
    const char* name;
    int baud;
    std::vector<FramingPiece> pieces;
    std::vector<Heard> frames;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Polls before each read, as a line's loop does, and once more long after
// the last so the open frame closes.
std::vector<HeardFrame> hear(ListeningFramer& framer, const std::vector<FramingPiece>& pieces)
{
    std::vector<HeardFrame> frames;
    for (const FramingPiece& piece : pieces) {
        framer.poll(piece.readNs, frames);
        framer.push(hex(piece.bytes), piece.readNs, frames);
    }
    if (!pieces.empty()) {
        framer.poll(pieces.back().readNs + 1000 * ms, frames);
    }
    return frames;
}

std::vector<Heard> stated(const std::vector<HeardFrame>& frames, bool withTimes)
{
    std::vector<Heard> out;
    for (const HeardFrame& f : frames) {
        Heard h{text(f.bytes), f.side, f.cut, f.crcCorrect, f.answers, f.leftUnanswered};
        if (withTimes && f.replyNs >= 0) {
            h.replyNs = f.replyNs;
        }
        out.push_back(h);
    }
    return out;
}

std::int64_t chars(std::int64_t count, int baud)
{
    return count * framingCharacterNs(baud);
}

class ListeningFramerTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(ListeningFramerTable, CutsAndTellsBothSides)
{
    const Case& c = GetParam();
    ListeningFramer framer(c.baud);
    const auto frames = hear(framer, c.pieces);
    bool withTimes = false;
    for (const Heard& h : c.frames) {
        withTimes = withTimes || h.replyNs.has_value();
    }
    EXPECT_EQ(stated(frames, withTimes), c.frames);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].seq, i);
    }
}

const Side Rq = Side::Request;
const Side Rp = Side::Reply;
const Side Un = Side::Unknown;

INSTANTIATE_TEST_SUITE_P(
    Table, ListeningFramerTable,
    ::testing::Values(
        Case{"RequestThenReply",
             9600,
             {{readOne, 1 * ms}, {readOneReply, 20 * ms}},
             {{readOne, Rq}, {readOneReply, Rp, Cut::Length, true, 0, none, 19 * ms}}},
        // An adapter hands both over in one read: the request's last byte
        // came seven character times before the read's.
        Case{"RequestAndReplyInOneRead",
             9600,
             {{readOne + " " + readOneReply, 20 * ms}},
             {{readOne, Rq}, {readOneReply, Rp, Cut::Length, true, 0, none, chars(7, 9600)}}},
        Case{"ByteByByte",
             4800,
             framingJoin(framingByteByByte(readOne, 1 * ms, 4800),
                         framingByteByByte(readOneReply, 40 * ms, 4800)),
             {{readOne, Rq},
              {readOneReply, Rp, Cut::Length, true, 0, none,
               40 * ms + chars(6, 4800) - (1 * ms + chars(7, 4800))}}},
        Case{"SplitAnywhere",
             9600,
             {{"01 03 00", 1 * ms},
              {"00 00 01 84", 2 * ms},
              {"0A 01", 3 * ms},
              {"03 02 07", 4 * ms},
              {"08 BB B2", 5 * ms}},
             {{readOne, Rq}, {readOneReply, Rp, Cut::Length, true, 0}}},
        Case{"ThreeFramesInOneRead",
             19200,
             {{readOne + " " + readOneReply + " 02 03 00 00 00 01 84 39", 9 * ms}},
             {{readOne, Rq},
              {readOneReply, Rp, Cut::Length, true, 0},
              {"02 03 00 00 00 01 84 39", Rq}}},
        Case{"ReplyLessRequest",
             9600,
             {{readOne, 1 * ms}, {readOne, 100 * ms}, {readOneReply, 120 * ms}},
             {{readOne, Rq},
              {readOne, Rq, Cut::Length, true, none, 0},
              {readOneReply, Rp, Cut::Length, true, 1}}},
        // Short of nothing but one bit: the request's length is still to
        // come, so the frame waits out the 20 ms hold.
        Case{"BadCrcReply",
             9600,
             {{readOne, 1 * ms}, {readOneBadCrc, 20 * ms}, {readOne, 100 * ms}},
             {{readOne, Rq}, {readOneBadCrc, Rp, Cut::Silence, false, 0}, {readOne, Rq}}},
        Case{"BadCrcRequestGoesUnanswered",
             9600,
             {{"01 03 00 00 00 01 84 0B", 1 * ms}, {readOne, 100 * ms}, {readOneReply, 120 * ms}},
             {{"01 03 00 00 00 01 84 0B", Rq, Cut::Length, false},
              {readOne, Rq, Cut::Length, true, none, 0},
              {readOneReply, Rp, Cut::Length, true, 1}}},
        // A damaged reply with the next request right behind it: cut where
        // the reply ends, and the request found by its CRC.
        Case{"BadCrcReplyAndTheNextRequestInOneRead",
             9600,
             {{readOne, 1 * ms}, {readOneBadCrc + " " + readOne, 100 * ms}},
             {{readOne, Rq}, {readOneBadCrc, Rp, Cut::Length, false, 0}, {readOne, Rq}}},
        // Out of step after a frame whose CRC checks nowhere, and back in
        // step after the silence that follows it, though no frame was open
        // to be ended by it.
        Case{
            "BackInStepAfterASilence",
            9600,
            {{"01 03 00 00 00 01 84 0B", 1 * ms}, {"01 03 00 00 00 01 84 0B " + readTwo, 100 * ms}},
            {{"01 03 00 00 00 01 84 0B", Rq, Cut::Length, false},
             {"01 03 00 00 00 01 84 0B", Rq, Cut::Length, false, none, 0},
             {readTwo, Rq, Cut::Length, true, none, 1}}},
        Case{"Exception",
             9600,
             {{readOne, 1 * ms}, {"01 83 02 C0 F1", 20 * ms}},
             {{readOne, Rq}, {"01 83 02 C0 F1", Rp, Cut::Length, true, 0}}},
        Case{"NoiseThenARequest",
             9600,
             {{"FF 00 FF", 1 * ms}, {readOne, 50 * ms}, {readOneReply, 70 * ms}},
             {{"FF 00 FF", Un, Cut::Silence, false},
              {readOne, Rq},
              {readOneReply, Rp, Cut::Length, true, 1}}},
        // The first eight bytes of this reply happen to carry a checking CRC
        // and read as a request: the reply the line waits on is longer.
        Case{"CrcCheckingInsideAReply",
             9600,
             {{"01 03 00 00 00 03 05 CB", 1 * ms}, {"01 03 06 07 08 00 F3 43 12 80 0D", 30 * ms}},
             {{"01 03 00 00 00 03 05 CB", Rq},
              {"01 03 06 07 08 00 F3 43 12 80 0D", Rp, Cut::Length, true, 0}}},
        Case{"WriteEchoedThenWrittenAgain",
             9600,
             {{rangeWrite, 1 * ms},
              {rangeWrite, 15 * ms},
              {rangeWrite + " " + rangeWrite, 100 * ms}},
             {{rangeWrite, Rq},
              {rangeWrite, Rp, Cut::Length, true, 0},
              {rangeWrite, Rq},
              {rangeWrite, Rp, Cut::Length, true, 2}}},
        Case{"MultipleWrite",
             9600,
             {{"01 10 00 00 00 02 04 00 0A 00 0B 92 6A", 1 * ms},
              {"01 10 00 00 00 02 41 C8", 30 * ms}},
             {{"01 10 00 00 00 02 04 00 0A 00 0B 92 6A", Rq},
              {"01 10 00 00 00 02 41 C8", Rp, Cut::Length, true, 0}}},
        Case{"AddressQuery",
             9600,
             {{"FA 25 02 00 00 01 99 FE FA 25 01 07 61 65", 20 * ms}},
             {{"FA 25 02 00 00 01 99 FE", Rq}, {"FA 25 01 07 61 65", Rp, Cut::Length, true, 0}}},
        // Nobody answers a broadcast, so the request after it leaves nothing
        // unanswered.
        Case{"BroadcastAwaitsNothing",
             9600,
             {{"00 06 0B 00 00 05 4A 3C", 1 * ms}, {readOne, 100 * ms}, {readOneReply, 120 * ms}},
             {{"00 06 0B 00 00 05 4A 3C", Rq},
              {readOne, Rq},
              {readOneReply, Rp, Cut::Length, true, 1}}},
        // Listening began between a request and its reply: the reply answers
        // nothing, and waits out the hold, a request's length being longer.
        Case{"ReplyHeardFirst",
             9600,
             {{readOneReply, 1 * ms}, {readOne, 100 * ms}},
             {{readOneReply, Rp, Cut::Silence}, {readOne, Rq}}},
        Case{"AnotherStationAnswers",
             9600,
             {{readOne, 1 * ms}, {"02 03 02 01 2C FC 09", 20 * ms}, {readTwo, 100 * ms}},
             {{readOne, Rq},
              {"02 03 02 01 2C FC 09", Rp, Cut::Silence},
              {readTwo, Rq, Cut::Length, true, none, 0}}},
        // Twenty coils asked: their reply is eight bytes, as a request is.
        Case{"CoilReplyOfARequestsLength",
             9600,
             {{"01 01 00 00 00 14 3C 05", 1 * ms}, {"01 01 03 AA BB 0C 6E 9B", 20 * ms}},
             {{"01 01 00 00 00 14 3C 05", Rq},
              {"01 01 03 AA BB 0C 6E 9B", Rp, Cut::Length, true, 0}}},
        Case{"NoFrameBeyond256",
             9600,
             {{framingRepeat("55", 300), 1 * ms}},
             {{framingRepeat("55", 256), Un, Cut::Limit, false},
              {framingRepeat("55", 44), Un, Cut::Silence, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Where a frame ends inside a read, its times are its bytes' own.
TEST(ListeningFramer, TimesAFrameByItsOwnBytesInsideARead)
{
    ListeningFramer framer(9600);
    std::vector<HeardFrame> frames;
    framer.push(hex(readOne + " " + readOneReply), 50 * ms, frames);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].startNs, 50 * ms - chars(14, 9600));
    EXPECT_EQ(frames[0].endNs, 50 * ms - chars(7, 9600));
    EXPECT_EQ(frames[1].startNs, 50 * ms - chars(6, 9600));
    EXPECT_EQ(frames[1].endNs, 50 * ms);
    EXPECT_EQ(frames[1].request, hex(readOne));
}

// Reads that come closer together than the wire allows never make a byte
// seem to have come before the one ahead of it.
TEST(ListeningFramer, TimesNeverRunBackwards)
{
    ListeningFramer framer(9600);
    std::vector<HeardFrame> frames;
    framer.push(hex("01 03 00 00"), 10 * ms, frames);
    framer.push(hex("00 01 84 0A " + readOneReply), 10 * ms + 1000, frames);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].endNs, 10 * ms);
    EXPECT_EQ(frames[1].startNs, 10 * ms);
    EXPECT_EQ(frames[1].replyNs, 1000);
}

TEST(ListeningFramer, FlushClosesTheOpenFrameAndForgettingLeavesNothingAwaited)
{
    ListeningFramer framer(9600);
    std::vector<HeardFrame> frames;
    framer.push(hex(readOne + " 01 03 02"), 1 * ms, frames);
    ASSERT_EQ(framer.awaitedSeq(), 0U);
    framer.flush(frames);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(text(frames[1].bytes), "01 03 02");
    EXPECT_EQ(frames[1].cut, Cut::Flushed);

    framer.forgetAwaited();
    framer.push(hex(readOneReply), 50 * ms, frames);
    framer.poll(100 * ms, frames);
    ASSERT_EQ(frames.size(), 3U);
    EXPECT_EQ(frames[2].side, Side::Reply);
    EXPECT_EQ(frames[2].answers, none);
}

// The shared table of where received bytes end, heard after its request:
// the listening framer cuts each of its frames where the monitor's framer
// does, and closes the last when its silence has passed, not before. Two
// cases differ, by design: a frame whose CRC fails where its reply length
// ends it still has a request's length to come, so the silence that waits
// out the hold ends it; and a frame that answers no request heard is cut
// where its CRC checks only once the request's length it might have had is
// out of the question, by the hold as well.
TEST(ListeningFramer, CutsTheSharedFramingTableAsTheMonitorDoes)
{
    for (const FramingCase& c : framingCases()) {
        SCOPED_TRACE(framingCaseName(c));
        ListeningFramer framer(c.baud);
        std::vector<HeardFrame> frames;
        framer.push(hex(c.request), 0, frames);
        ASSERT_EQ(frames.size(), 1U);
        frames.clear();
        for (const FramingPiece& piece : c.pieces) {
            framer.poll(piece.readNs, frames);
            framer.push(hex(piece.bytes), piece.readNs, frames);
        }
        const auto cuts = framingCuts(c);
        std::vector<FramingFrame::End> ends;
        for (const FramingFrame& f : c.frames) {
            ends.push_back(f.end);
        }
        const std::string name = c.name;
        if (name == "BadCrc" || name == "EchoAndAddressReplyInOneRead" ||
            name == "BackToBackByteByByte") {
            ends.back() = FramingFrame::End::Hold;
        }
        if (framer.open()) {
            const auto end = framingEndNs(c.baud, ends.back(), cuts.back().lastReadNs);
            ASSERT_EQ(framer.deadlineNs(), end);
            const std::size_t closed = frames.size();
            framer.poll(end - 1, frames);
            EXPECT_EQ(frames.size(), closed);
            framer.poll(end, frames);
            EXPECT_FALSE(framer.open());
        }
        std::vector<std::pair<std::string, std::string>> expected;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const bool bySilence =
                ends[i] == FramingFrame::End::Gap || ends[i] == FramingFrame::End::Hold;
            expected.emplace_back(text(cuts[i].bytes), bySilence ? "silence"
                                                       : ends[i] == FramingFrame::End::Cap
                                                           ? "limit"
                                                           : "length");
        }
        std::vector<std::pair<std::string, std::string>> got;
        for (const HeardFrame& f : frames) {
            got.emplace_back(text(f.bytes), cutName(f.cut));
        }
        EXPECT_EQ(got, expected);
    }
}

} // namespace

/*
 * Feeds byte streams to mbap::AduReader and checks which frames come out, how many bytes it takes
 * and holds, and when it gives the stream up. The main test cuts every stream of kStreams into
 * pieces of several sizes and expects the same outcome each time. The tests after it cover the
 * header fields, the reasons for a broken stream and reset(), which is needed before a broken
 * reader takes bytes again.
 */
#include "link/MbapReader.h"
#include "link/MbapFrame.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Status = mbap::AduReader::Status;

// Puts a blank before each byte, the first one too, so the result can be appended directly to
// other hex text.
std::string repeated(const std::string& byte, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += " " + byte;
    }
    return text;
}

// "00 0C 00 ..." as the cases write it.
std::string text(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t byte : bytes) {
        // A blank goes only between bytes, so that the text equals the rows' strings character by
        // character.
        out += out.empty() ? "" : " ";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

struct Handed
{
    // Frame or Foreign; the other two statuses hand nothing out.
    Status status;
    std::string wire;

    // Lets EXPECT_EQ compare whole vectors, and so the order and number of the frames as well.
    bool operator==(const Handed&) const = default;
};

void PrintTo(const Handed& h, std::ostream* out)
{
    *out << (h.status == Status::Frame ? "frame " : "foreign ") << h.wire;
}

struct StreamCase
{
    const char* name;
    std::string stream;
    std::vector<Handed> handed; // frames handed out, in order
    Status end;                 // after the last byte: NeedMore or Broken
    std::size_t used;           // bytes taken in all
    std::size_t held;           // bytes held at the end
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.name;
}

// These strings must stay above kStreams, which copies them: objects at namespace scope are
// initialized in the order they are defined in the file.
const std::string kReply = "00 0C 00 00 00 05 01 03 02 07 08";
const std::string kException = "00 0D 00 00 00 03 01 83 02";
// Length 0xFE is 254: the unit, the function and 252 bytes more. With the 6 bytes before the unit
// that makes 260, the longest frame.
const std::string kLongest = "00 01 00 00 00 FE 01 03" + repeated("5A", 252);

// Lengths from 2 to 254 are accepted; any other breaks the stream once the 7 bytes of the header
// are in, and those stay held. BrokenAfterAFrame therefore uses 11 + 7 = 18 bytes. The length
// decides even when the protocol is foreign too: the RTU reply has 08 BB in its place, 2235, and
// the text has 2F 31, 12081.
const StreamCase kStreams[] = {
    {"Reply", kReply, {{Status::Frame, kReply}}, Status::NeedMore, 11, 0},
    {"TwoFramesTogether",
     kReply + " " + kException,
     {{Status::Frame, kReply}, {Status::Frame, kException}},
     Status::NeedMore,
     20,
     0},
    {"FrameThenHalfAHeader",
     kReply + " 00 0E 00",
     {{Status::Frame, kReply}},
     Status::NeedMore,
     14,
     3},
    {"HeaderWithoutItsPdu", "00 0C 00 00 00 05 01 03", {}, Status::NeedMore, 8, 8},
    {"ShortestLength",
     "00 01 00 00 00 02 01 07",
     {{Status::Frame, "00 01 00 00 00 02 01 07"}},
     Status::NeedMore,
     8,
     0},
    {"LongestLength", kLongest, {{Status::Frame, kLongest}}, Status::NeedMore, 260, 0},
    // Its length still frames the stream: the Modbus frame after it is found.
    {"OtherProtocol",
     "00 0C 00 01 00 05 01 03 02 07 08 " + kException,
     {{Status::Foreign, "00 0C 00 01 00 05 01 03 02 07 08"}, {Status::Frame, kException}},
     Status::NeedMore,
     20,
     0},
    {"LengthZero", "00 01 00 00 00 00 01 03 02 07 08", {}, Status::Broken, 7, 7},
    {"LengthOne", "00 01 00 00 00 01 01 03 02 07 08", {}, Status::Broken, 7, 7},
    {"LengthOverTheLongest",
     "00 01 00 00 00 FF 01 03" + repeated("5A", 253),
     {},
     Status::Broken,
     7,
     7},
    {"LengthAllOnes", "00 01 00 00 FF FF 01 03 02 07 08", {}, Status::Broken, 7, 7},
    {"BrokenAfterAFrame",
     kReply + " 00 0D 00 00 00 00 01 " + kReply,
     {{Status::Frame, kReply}},
     Status::Broken,
     18,
     7},
    // What a wrong setting at either end puts on the stream: an RTU reply (a
    // gateway in transparent mode), text, 64 KiB of 0xFF.
    {"RtuReplyInstead", "01 03 02 07 08 BB B2 01 03 02 07 08 BB B2", {}, Status::Broken, 7, 7},
    {"Text", "48 54 54 50 2F 31 2E 31 20 34 30 30 0D 0A", {}, Status::Broken, 7, 7},
    {"AllOnes", repeated("FF", 64 * 1024), {}, Status::Broken, 7, 7},
};

// Each piece is a vector of its own, so that a read past its end is caught
// by the address sanitizer.
std::vector<std::vector<std::uint8_t>> pieces(const std::vector<std::uint8_t>& bytes,
                                              std::size_t size)
{
    std::vector<std::vector<std::uint8_t>> out;
    // The size must not be 0 for a stream that has bytes, or the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        // The last piece may be shorter: 11 bytes in pieces of 8 give 8 and 3.
        const auto end =
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + size));
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at), end);
    }
    return out;
}

class MbapStream : public testing::TestWithParam<StreamCase>
{
};

// Whatever pieces the stream comes in, the same frames come out, each when
// its last byte is in, and nothing is taken past a frame that breaks it.
TEST_P(MbapStream, SameFramesInAnyPieces)
{
    const StreamCase& c = GetParam();
    const auto stream = hex(c.stream);
    // The whole stream at once, then sizes around the header: 6 ends just before the unit, 7 just
    // after it, 8 one byte into the PDU. A piece of 13 holds an 11-byte reply and the start of
    // what follows.
    for (const std::size_t size :
         {stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{6},
          std::size_t{7}, std::size_t{8}, std::size_t{13}}) {
        SCOPED_TRACE("pieces of " + std::to_string(size));
        mbap::AduReader reader;
        mbap::Adu adu;
        std::vector<Handed> handed;
        Status last = Status::NeedMore;
        std::size_t used = 0;
        for (const auto& piece : pieces(stream, size)) {
            std::span<const std::uint8_t> rest(piece);
            // One piece may hold several frames, and read() can stop at the end of each, so the
            // rest is offered again. Because last outlives the piece, a broken stream gets no
            // further pieces either.
            while (!rest.empty() && last != Status::Broken) {
                const auto step = reader.read(rest, adu);
                ASSERT_LE(step.used, rest.size());
                // A step that takes nothing from a stream still in order would keep this loop
                // running forever, so the test stops here.
                ASSERT_TRUE(step.used > 0 || step.status == Status::Broken);
                rest = rest.subspan(step.used);
                used += step.used;
                last = step.status;
                if (step.status == Status::Frame || step.status == Status::Foreign) {
                    EXPECT_EQ(adu.length, adu.pdu.size() + 1);
                    handed.push_back({step.status, text(mbap::wireBytes(adu))});
                    // A frame handed out leaves the stream in order, and the end column knows only
                    // NeedMore and Broken.
                    last = Status::NeedMore;
                }
                // What the reader holds is bounded by one frame, however long the stream.
                ASSERT_LE(reader.held().size(), mbap::kMaxAdu);
            }
        }
        EXPECT_EQ(handed, c.handed);
        EXPECT_EQ(last, c.end);
        EXPECT_EQ(reader.broken(), c.end == Status::Broken);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(reader.held().size(), c.held);
        EXPECT_EQ(reader.why().empty(), c.end != Status::Broken);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, MbapStream, testing::ValuesIn(kStreams));

TEST(MbapReader, HandsOutTheFieldsOfTheHeader)
{
    mbap::AduReader reader;
    mbap::Adu adu;
    // Header fields have their high-order byte first, so AB CD is 0xABCD; the length 5 covers unit
    // 07 and the 4 bytes of PDU.
    const auto stream = hex("AB CD 00 00 00 05 07 04 02 0E 10");
    const auto step = reader.read(stream, adu);
    EXPECT_EQ(step.status, Status::Frame);
    EXPECT_EQ(adu, (mbap::Adu{.transaction = 0xABCD,
                              .protocol = 0,
                              .length = 5,
                              .unit = 7,
                              .pdu = {0x04, 0x02, 0x0E, 0x10}}));
}

struct BrokenCase
{
    const char* header;
    const char* why;
};

TEST(MbapReader, SaysWhyTheStreamIsBrokenAndTakesNothingUntilReset)
{
    const BrokenCase cases[] = {
        {"00 01 00 00 00 00 01",
         "MBAP 长度字段 0 小于 2（单元标识和功能码），连接已失步，须重新连接"},
        {"00 01 00 00 00 01 01",
         "MBAP 长度字段 1 小于 2（单元标识和功能码），连接已失步，须重新连接"},
        {"00 01 00 00 00 FF 01",
         "MBAP 长度字段 255 大于 254（Modbus TCP 帧最长 260 字节），连接已失步，须重新连接"},
        {"00 01 00 00 FF FF 01",
         "MBAP 长度字段 65535 大于 254（Modbus TCP 帧最长 260 字节），连接已失步，须重新连接"},
    };
    // Each limit is met from its near side and from far off: 1 and 0 below 2, 255 and 65535 above
    // 254.
    for (const BrokenCase& c : cases) {
        mbap::AduReader reader;
        mbap::Adu adu;
        EXPECT_EQ(reader.read(hex(c.header), adu).status, Status::Broken);
        EXPECT_EQ(reader.why(), c.why);
        EXPECT_EQ(reader.held().size(), 7U);

        const auto good = hex(kReply);
        // Even a whole, correct frame is refused now: once the framing is lost, nothing tells
        // where a frame begins.
        EXPECT_EQ(reader.read(good, adu).used, 0U);
        reader.reset();
        EXPECT_FALSE(reader.broken());
        EXPECT_TRUE(reader.held().empty());
        const auto step = reader.read(good, adu);
        EXPECT_EQ(step.status, Status::Frame);
        EXPECT_EQ(step.used, good.size());
    }
}

TEST(MbapReader, ResetForgetsHalfAFrame)
{
    mbap::AduReader reader;
    mbap::Adu adu;
    reader.read(hex("00 0C 00 00 00 05 01 03"), adu);
    // The half frame has 8 of its 11 bytes. Without the reset the next three, 00 0D 00, would
    // complete it, and the exception would be lost.
    reader.reset();
    const auto step = reader.read(hex(kException), adu);
    EXPECT_EQ(step.status, Status::Frame);
    EXPECT_EQ(mbap::wireBytes(adu), hex(kException));
}

} // namespace

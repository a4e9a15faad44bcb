/*
 * Plays timed reads into a ListeningSession and compares the text row that frameRow makes of a
 * resulting frame. A reply takes its register numbers and reply time from the request before it,
 * so the table cases replay the whole exchange and check the last row. Two further tests cover an
 * unanswered request and a frame cut by size.
 */
#include "listening/FrameRow.h"
#include "listening/ListeningSession.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <ostream>

// Each heard frame as a row of text: its side, bytes, meaning, CRC and reply
// time, heard after the frames before it in the same case.
namespace {

using listening::FrameRow;

struct RowCase
{
    const char* name;
    std::vector<std::pair<const char*, std::int64_t>> heard; // hex, read at (ns)
    FrameRow last;                                           // the row of the last frame heard
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RowCase.
void PrintTo(const RowCase& c, std::ostream* out)
{
    *out << c.name;
}

class Row : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(Row, SaysWhatTheFrameIs)
{
    const RowCase& c = GetParam();
    listening::ListeningSession session(9600);
    for (const auto& [bytes, at] : c.heard) {
        // The session learns the time before it gets the bytes, so a silence that has passed can
        // end the previous frame first.
        session.poll(at);
        session.received(hex(bytes), at);
    }
    const auto frames = session.finish();
    ASSERT_FALSE(frames.empty());
    const FrameRow row = listening::frameRow(frames.back());
    EXPECT_EQ(row.side, c.last.side);
    EXPECT_EQ(row.hex, c.last.hex);
    EXPECT_EQ(row.meaning, c.last.meaning);
    EXPECT_EQ(row.crc, c.last.crc);
    EXPECT_EQ(row.replyMs, c.last.replyMs);
}

const char* const readOne = "01 03 00 00 00 01 84 0A";

// Reply times run from the request's read to the reply's, in ms with two decimals: 13'345'000 -
// 1'000'000 ns is 12.345 ms, shown as 12.35. A wrong CRC does not stop the decoding; the row still
// gives the meaning and names the right CRC bytes in wire order.
INSTANTIATE_TEST_SUITE_P(
    Table, Row,
    ::testing::Values(
        RowCase{
            "Request",
            {{readOne, 1'000'000}},
            {"请求", readOne, "请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 1", "正确", ""}},
        // Registers numbered from the request's start, register 0 as degrees.
        RowCase{"Reply",
                {{readOne, 1'000'000}, {"01 03 02 07 08 BB B2", 13'345'000}},
                {"应答", "01 03 02 07 08 BB B2",
                 "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）", "正确",
                 "12.35"}},
        RowCase{"BadCrcReply",
                {{readOne, 1'000'000}, {"01 03 02 07 08 BB B3", 21'000'000}},
                {"应答", "01 03 02 07 08 BB B3",
                 "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）",
                 "错误（应为 BB B2）", "20.00"}},
        RowCase{"Exception",
                {{readOne, 1'000'000}, {"01 83 02 C0 F1", 6'000'000}},
                {"应答", "01 83 02 C0 F1", "异常应答：非法数据地址 (02)，站 1，读保持寄存器 (03)",
                 "正确", "5.00"}},
        RowCase{"Noise",
                {{"FF 00 FF", 1'000'000}},
                {"未知", "FF 00 FF", "无法识别：不是请求也不是应答（3 字节）", "", ""}},
        RowCase{"FunctionOfNoKnownLength",
                {{"01 41 00 00 51 CC", 1'000'000}},
                {"未知", "01 41 00 00 51 CC", "方向不明：功能码 41，站 1（6 字节）", "正确", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first of two requests in a row is the one without a reply.
TEST(Row, MarksTheRequestTheNextOneFollowedAsUnanswered)
{
    listening::ListeningSession session(9600);
    session.received(hex(readOne), 1'000'000);
    session.received(hex(readOne), 100'000'000);
    // Both requests were received, yet take returns just the first, already marked as unanswered
    // by the arrival of the second.
    const auto frames = session.take();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(listening::frameRow(frames[0]).replyMs, "无应答");
}

TEST(Row, SaysAFrameWasCutAtTheCap)
{
    // Of the 300 bytes, 256 fill the first frame and the other 44 come out as the second.
    listening::ListeningSession session(9600);
    std::vector<std::uint8_t> noise(300, 0x55);
    session.received(noise, 1'000'000);
    const auto frames = session.finish();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(listening::frameRow(frames[0]).meaning,
              "无法识别：不是请求也不是应答（256 字节）（在 256 字节处截断）");
}

} // namespace

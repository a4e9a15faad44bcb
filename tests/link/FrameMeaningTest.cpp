/*
 * Checks the Chinese sentence and the CRC verdict that rtu::describeFrame gives for a frame, and
 * the length that rtu::frameLength tells from a frame's first bytes. Each row of meaningCases
 * holds a frame as hex text, its direction and, for some replies, the request it answers; hex()
 * turns both texts into bytes, and one parameterized test compares the result with the row. Two
 * plain tests follow, one for the CRC's own text and one for the length rule, including when no
 * length can be told. The tests share no changing state, so rows stand on their own.
 */
#include "link/FrameMeaning.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rtu::CrcStatus;
using rtu::Direction;

// Every frame's CRC below was computed with Python's integer arithmetic, or
// is one of the sensor's documented frames; none comes from our code.
struct MeaningCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits; GoogleTest rejects duplicates and blanks.
    const char* name;
    // The same opening bytes read differently each way: after 01 03 a request has its start
    // address, a reply its byte count, and FA 25 opens a request of 8 bytes but a reply of 6.
    Direction direction;
    std::string frame;
    // A read reply carries values but no addresses. With its request, 1800 is shown as 0x0000 =
    // 1800 with a wind direction; without it, as a bare 1800.
    std::string request; // the request a reply answers; may be empty
    // Compared as a whole, so the full-width punctuation, the hex padding and the order of the
    // parts are all fixed by the row.
    std::string words;
    // Kept apart from the words because they do not mention the CRC; a frame that is cut short is
    // TooShort, not Wrong.
    CrcStatus crc;
};

class DescribeFrame : public ::testing::TestWithParam<MeaningCase>
{
};

TEST_P(DescribeFrame, SaysWhatTheFrameMeans)
{
    const MeaningCase& c = GetParam();
    const auto frame = hex(c.frame);
    const auto request = hex(c.request);
    const rtu::FrameMeaning meaning = rtu::describeFrame(c.direction, frame, request);
    EXPECT_EQ(meaning.words, c.words);
    // Needed besides the words: RequestWithBadCrc differs from ReadHoldingRequest only in its last
    // byte, 0B for 0A, and has to give the same sentence with another status.
    EXPECT_EQ(meaning.crc.status, c.crc);
}

// Register 0 counts tenths of a degree: 0x0708 is 1800, so 180.0°; 3599 still is a direction, 3600
// is out of range. Registers 1 and 5 stay plain numbers. An exception has the function's high bit
// set, so 0x85 is named as function 05. A read reply with 2 data bytes needs 3 + 2 + 2 = 7 bytes,
// so 01 03 02 07 is reported as 4 of 7. In TrailingBytes the CRC is checked within those 7 bytes,
// and the 2 bytes behind them are only counted.
const MeaningCase meaningCases[] = {
    {"ReadHoldingRequest", Direction::Request, "01 03 00 00 00 01 84 0A", "",
     "请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 1", CrcStatus::Correct},
    {"ReadInputRequest", Direction::Request, "01 04 00 00 00 01 31 CA", "",
     "请求：读输入寄存器 (04)，站 1，起始 0x0000，数量 1", CrcStatus::Correct},
    {"ParameterReadRequest", Direction::Request, "02 03 00 05 00 01 94 38", "",
     "请求：读保持寄存器 (03)，站 2，起始 0x0005，数量 1", CrcStatus::Correct},
    {"AddressQuery", Direction::Request, "FA 25 02 00 00 01 99 FE", "", "请求：地址查询 (FA 25)",
     CrcStatus::Correct},
    {"AddressChange", Direction::Request, "01 06 0B 00 00 02 0A 2F", "",
     "请求：修改地址 (06 → 0x0B00)，站 1，新地址 2", CrcStatus::Correct},
    {"AddressChangeBroadcast", Direction::Request, "00 06 0B 00 00 03 CA 3E", "",
     "请求：修改地址 (06 → 0x0B00)，广播 (站 0)，新地址 3", CrcStatus::Correct},
    {"CoefficientWrite", Direction::Request, "02 06 0A 05 03 E8 9A 9E", "",
     "请求：写量程系数 (06 → 0x0A05)，站 2，值 1000", CrcStatus::Correct},
    {"OtherRegisterWrite", Direction::Request, "01 06 00 10 00 05 48 0C", "",
     "请求：写单个寄存器 (06)，站 1，寄存器 0x0010 = 5", CrcStatus::Correct},
    {"CoilWrite", Direction::Request, "01 05 00 01 FF 00 DD FA", "",
     "请求：写单个线圈 (05)，站 1，线圈 0x0001，值 0xFF00", CrcStatus::Correct},
    {"MultipleWrite", Direction::Request, "01 10 00 00 00 01 02 00 05 66 53", "",
     "请求：写多个寄存器 (10)，站 1，起始 0x0000，数量 1", CrcStatus::Correct},
    {"RequestWithBadCrc", Direction::Request, "01 03 00 00 00 01 84 0B", "",
     "请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 1", CrcStatus::Wrong},

    {"DirectionReply", Direction::Reply, "01 03 02 07 08 BB B2", "01 03 00 00 00 01 84 0A",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）", CrcStatus::Correct},
    {"TwoRegisters", Direction::Reply, "01 03 04 07 08 75 30 5C 01", "01 03 00 00 00 02 C4 0B",
     "应答：读保持寄存器 (03)，站 1，2 个寄存器：0x0000 = 1800（风向 180.0°），0x0001 = 30000",
     CrcStatus::Correct},
    {"ReplyWithoutItsRequest", Direction::Reply, "01 03 02 07 08 BB B2", "",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：1800", CrcStatus::Correct},
    {"ParameterReply", Direction::Reply, "02 03 02 03 E8 FC FA", "02 03 00 05 00 01 94 38",
     "应答：读保持寄存器 (03)，站 2，1 个寄存器：0x0005 = 1000", CrcStatus::Correct},
    {"CountDiffersFromRequest", Direction::Reply, "01 03 02 07 08 BB B2", "01 03 00 00 00 02 C4 0B",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器（请求的是 2 个）：0x0000 = 1800（风向 180.0°）",
     CrcStatus::Correct},
    {"FullCircleReply", Direction::Reply, "01 03 02 0E 10 BD E8", "01 03 00 00 00 01 84 0A",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 3600（风向超出量程）",
     CrcStatus::Correct},
    {"NoMeasurementReply", Direction::Reply, "01 03 02 FF FF B9 F4", "01 03 00 00 00 01 84 0A",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 65535（风向超出量程）",
     CrcStatus::Correct},
    {"LastDirectionReply", Direction::Reply, "01 03 02 0E 0F FC 20", "01 03 00 00 00 01 84 0A",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 3599（风向 359.9°）", CrcStatus::Correct},
    {"InputRegisterReply", Direction::Reply, "01 04 02 00 2D 79 2D", "01 04 00 00 00 01 31 CA",
     "应答：读输入寄存器 (04)，站 1，1 个寄存器：0x0000 = 45（风向 4.5°）", CrcStatus::Correct},
    {"ReplyWithBadCrc", Direction::Reply, "01 03 02 07 09 BB B2", "01 03 00 00 00 01 84 0A",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1801（风向 180.1°）", CrcStatus::Wrong},
    {"AddressReply", Direction::Reply, "FA 25 01 07 61 65", "FA 25 02 00 00 01 99 FE",
     "应答：地址查询 (FA 25)，地址 7", CrcStatus::Correct},
    {"CoefficientEcho", Direction::Reply, "01 06 0A 05 03 E8 9A AD", "01 06 0A 05 03 E8 9A AD",
     "应答：写量程系数 (06 → 0x0A05)，站 1，值 1000（回显请求）", CrcStatus::Correct},
    {"AddressChangeEcho", Direction::Reply, "01 06 0B 00 00 02 0A 2F", "",
     "应答：修改地址 (06 → 0x0B00)，站 1，新地址 2", CrcStatus::Correct},
    {"TrailingBytes", Direction::Reply, "01 03 02 07 08 BB B2 00 11", "",
     "应答：读保持寄存器 (03)，站 1，1 个寄存器：1800，其后多出 2 字节", CrcStatus::Correct},
    {"UnknownFunction", Direction::Reply, "01 41 00 00 51 CC", "", "应答：功能码 41，站 1",
     CrcStatus::Correct},

    {"IllegalFunction", Direction::Reply, "01 85 01 83 50", "",
     "异常应答：非法功能 (01)，站 1，写单个线圈 (05)", CrcStatus::Correct},
    {"IllegalDataAddress", Direction::Reply, "01 83 02 C0 F1", "",
     "异常应答：非法数据地址 (02)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"IllegalDataValue", Direction::Reply, "01 83 03 01 31", "",
     "异常应答：非法数据值 (03)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"DeviceFailure", Direction::Reply, "01 86 04 43 A3", "",
     "异常应答：从站设备故障 (04)，站 1，写单个寄存器 (06)", CrcStatus::Correct},
    {"Acknowledge", Direction::Reply, "01 83 05 81 33", "",
     "异常应答：确认 (05)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"DeviceBusy", Direction::Reply, "01 83 06 C1 32", "",
     "异常应答：从站设备忙 (06)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"MemoryParityError", Direction::Reply, "01 83 08 40 F6", "",
     "异常应答：存储奇偶性差错 (08)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"GatewayPathUnavailable", Direction::Reply, "01 83 0A C1 37", "",
     "异常应答：不可用网关路径 (0A)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"GatewayTargetFailed", Direction::Reply, "01 83 0B 00 F7", "",
     "异常应答：网关目标设备响应失败 (0B)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"UnnamedExceptionCode", Direction::Reply, "01 83 13 00 FD", "",
     "异常应答：异常码 (13)，站 1，读保持寄存器 (03)", CrcStatus::Correct},
    {"ExceptionWithBadCrc", Direction::Reply, "01 85 01 83 51", "",
     "异常应答：非法功能 (01)，站 1，写单个线圈 (05)", CrcStatus::Wrong},

    {"ShortReadReply", Direction::Reply, "01 03 02 07", "",
     "应答：读保持寄存器 (03)，站 1，不完整：应为 7 字节，只有 4 字节", CrcStatus::TooShort},
    {"ShortException", Direction::Reply, "01 85 01 83", "",
     "异常应答：非法功能 (01)，站 1，写单个线圈 (05)，不完整：应为 5 字节，只有 4 字节",
     CrcStatus::TooShort},
    {"ShortRequest", Direction::Request, "01 03 00 00", "",
     "请求：读保持寄存器 (03)，站 1，不完整：应为 8 字节，只有 4 字节", CrcStatus::TooShort},
    {"ShortAddressReply", Direction::Reply, "FA 25 01", "",
     "应答：地址查询 (FA 25)，不完整：应为 6 字节，只有 3 字节", CrcStatus::TooShort},
    {"ReadReplyBeforeItsByteCount", Direction::Reply, "01 03", "",
     "应答：读保持寄存器 (03)，站 1，不完整：只有 2 字节", CrcStatus::TooShort},
    {"MultipleWriteBeforeItsByteCount", Direction::Request, "01 10 00 00 00", "",
     "请求：写多个寄存器 (10)，站 1，不完整：只有 5 字节", CrcStatus::TooShort},
    {"OneByte", Direction::Reply, "01", "", "过短，不成帧（1 字节）", CrcStatus::TooShort},
    {"Nothing", Direction::Reply, "", "", "过短，不成帧（0 字节）", CrcStatus::TooShort},
    {"ThreeBytesOfUnknownKind", Direction::Reply, "01 41 00", "", "过短，不成帧（3 字节）",
     CrcStatus::TooShort},
};

INSTANTIATE_TEST_SUITE_P(Frames, DescribeFrame, ::testing::ValuesIn(meaningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name of the fixture above: the parameterized tests are registered
// under Frames/DescribeFrame, so the two suites do not mix.
TEST(DescribeFrame, BadCrcNamesTheCrcItShouldHaveHad)
{
    // Bytes in the order they go on the line, low-order first.
    const auto reply = hex("01 03 02 07 08 00 00");
    // The request is left out here, so the parameter's default stands in for it.
    const rtu::FrameMeaning meaning = rtu::describeFrame(Direction::Reply, reply);
    EXPECT_EQ(meaning.crc.status, CrcStatus::Wrong);
    // The number and the text differ in order: 0xB2BB has its low-order byte BB, which goes on the
    // line first, hence BB B2 in the text.
    EXPECT_EQ(meaning.crc.expected, 0xB2BB);
    EXPECT_EQ(meaning.crc.text, "错误（应为 BB B2）");
    EXPECT_EQ(rtu::describeFrame(Direction::Reply, hex("01 03 02 07 08 BB B2")).crc.text, "正确");
    EXPECT_EQ(rtu::describeFrame(Direction::Reply, hex("01 03")).crc.text, "过短");
}

// A length is given as soon as the bytes so far settle it, long before the frame is complete: 01
// 06 is enough for 8.
TEST(FrameLength, FollowsFromTheFirstBytes)
{
    // No value means the length cannot be told, either because the byte count is not in yet or
    // because the function is unknown (41). A read reply is 3 + count + 2 bytes: 02 gives 7, and
    // FF gives 260, which is not capped at the 256 bytes of the longest RTU frame. A write of
    // several registers has its count in the seventh byte: 7 + 2 + 2 = 11. The high bit in 90
    // makes it an exception of 5 bytes.
    const std::tuple<Direction, std::string, std::optional<std::size_t>> cases[] = {
        {Direction::Reply, "01", std::nullopt},
        {Direction::Reply, "01 03", std::nullopt},
        {Direction::Reply, "01 03 02", 7},
        {Direction::Reply, "01 04 FF", 260},
        {Direction::Reply, "01 06", 8},
        {Direction::Reply, "01 90", 5},
        {Direction::Reply, "FA 25 01", 6},
        {Direction::Reply, "01 41 00", std::nullopt},
        {Direction::Request, "01 03", 8},
        {Direction::Request, "FA 25", 8},
        {Direction::Request, "01 10 00 00 00 01", std::nullopt},
        {Direction::Request, "01 10 00 00 00 01 02", 11},
    };
    for (const auto& [direction, bytes, length] : cases) {
        // All rows share one test, so the bytes are added to the message to tell which row failed;
        // EXPECT lets the remaining rows run.
        EXPECT_EQ(rtu::frameLength(direction, hex(bytes)), length) << bytes;
    }
}

} // namespace

/*
 * Turns one received or sent frame into a Chinese description and a verdict on its CRC.
 * describeFrame first asks frameLength how long the frame should be and from that picks the
 * answer: headWords for a frame cut short, a plain note for too few bytes to judge, or fullWords
 * with checkCrc for a complete one. The wording helpers index into the frame on the strength of
 * that choice. A request passed along only adds context to a reply: the register addresses, and
 * where the two agree or differ.
 */
#include "link/FrameMeaning.h"

#include "link/Crc16.h"
#include "link/HexText.h"
#include "link/Protocol.h"

#include <charconv>
#include <vector>

namespace rtu {

namespace {

std::string decimal(long long value)
{
    // Room for the 20 characters of the longest signed 64-bit value; to_chars writes no
    // terminator, so the string is built from the two pointers.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

std::string hex4(std::uint16_t value)
{
    return "0x" + FormatHex(static_cast<std::uint8_t>(value >> 8)) +
           FormatHex(static_cast<std::uint8_t>(value & 0xFF));
}

// Tenths of a degree as degrees with one decimal, "180.0°".
std::string degrees(std::uint16_t tenths)
{
    return decimal(tenths / 10) + "." + decimal(tenths % 10) + "°";
}

std::uint16_t word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // High byte first, so 07 08 reads as 1800. Nothing is checked here: at + 1 must lie inside
    // bytes.
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

bool isAddressQuery(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == kQueryStation && bytes[1] == kAddressQuery;
}

std::string functionName(std::uint8_t function)
{
    switch (function) {
    case 0x01:
        return "读线圈 (01)";
    case 0x02:
        return "读离散输入 (02)";
    case 0x03:
        return "读保持寄存器 (03)";
    case 0x04:
        return "读输入寄存器 (04)";
    case 0x05:
        return "写单个线圈 (05)";
    case 0x06:
        return "写单个寄存器 (06)";
    case 0x0F:
        return "写多个线圈 (0F)";
    case 0x10:
        return "写多个寄存器 (10)";
    default:
        return "功能码 " + FormatHex(function);
    }
}

std::string station(std::uint8_t address)
{
    return address == 0 ? "广播 (站 0)" : "站 " + decimal(address);
}

// The single-register write names the sensor's two registers of its own.
std::string writeSingleWords(std::span<const std::uint8_t> frame)
{
    const std::uint16_t reg = word(frame, 2);
    const std::uint16_t value = word(frame, 4);
    if (reg == kAddressRegister) {
        return "修改地址 (06 → 0x0B00)，" + station(frame[0]) + "，新地址 " + decimal(value);
    }
    if (reg == kRangeRegister) {
        return "写量程系数 (06 → 0x0A05)，" + station(frame[0]) + "，值 " + decimal(value);
    }
    return "写单个寄存器 (06)，" + station(frame[0]) + "，寄存器 " + hex4(reg) + " = " +
           decimal(value);
}

// What follows the function in a request, or in a write's echo; `frame` holds
// at least the frame's length.
std::string writeOrRequestWords(std::span<const std::uint8_t> frame)
{
    const std::uint8_t function = frame[1];
    if (function == 0x06) {
        return writeSingleWords(frame);
    }
    const std::string head = functionName(function) + "，" + station(frame[0]);
    switch (function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
        return head + "，起始 " + hex4(word(frame, 2)) + "，数量 " + decimal(word(frame, 4));
    case 0x05:
        return head + "，线圈 " + hex4(word(frame, 2)) + "，值 " + hex4(word(frame, 4));
    case 0x0F:
    case 0x10:
        // The data of a multiple write is left out: its echo carries only start and quantity, and
        // the same words serve both.
        return head + "，起始 " + hex4(word(frame, 2)) + "，数量 " + decimal(word(frame, 4));
    default:
        return head;
    }
}

std::string readReplyWords(std::span<const std::uint8_t> frame,
                           std::span<const std::uint8_t> request)
{
    const std::uint8_t function = frame[1];
    std::string words = functionName(function) + "，" + station(frame[0]);
    const std::size_t count = frame[2];
    if (function == 0x01 || function == 0x02) {
        return words + "，" + decimal(static_cast<long long>(count)) + " 字节状态";
    }
    // A reply carries no register addresses, so they can come only from a request with the same
    // function code; six bytes reach to the end of its quantity field.
    const bool answersRequest = request.size() >= 6 && request[1] == function;
    // An odd byte count loses its last byte here: 3 gives one register, and the oddness is noted
    // at the end of the words.
    const std::size_t registers = count / 2;
    words += "，" + decimal(static_cast<long long>(registers)) + " 个寄存器";
    if (answersRequest && word(request, 4) != registers) {
        words += "（请求的是 " + decimal(word(request, 4)) + " 个）";
    }
    if (answersRequest && request[0] != frame[0]) {
        words += "（请求的是" + station(request[0]) + "）";
    }
    for (std::size_t i = 0; i < registers; ++i) {
        const std::uint16_t value = word(frame, 3 + 2 * i);
        words += i == 0 ? "：" : "，";
        if (answersRequest) {
            // Request 01 03 00 00 00 01 answered with data 07 08 gives "0x0000 = 1800"; register 0
            // is also shown as a wind direction, 180.0° if directionInRange accepts the value.
            const auto reg = static_cast<std::uint16_t>(word(request, 2) + i);
            words += hex4(reg) + " = " + decimal(value);
            if (reg == 0) {
                words += directionInRange(value) ? "（风向 " + degrees(value) + "）"
                                                 : std::string("（风向超出量程）");
            }
        } else {
            words += decimal(value);
        }
    }
    if (count % 2 != 0) {
        words += "，字节数为奇数";
    }
    return words;
}

// Words for a frame that holds at least its whole length (or any length,
// when its kind has none).
std::string fullWords(Direction direction, std::span<const std::uint8_t> frame,
                      std::span<const std::uint8_t> request)
{
    const std::uint8_t function = frame[1];
    if (direction == Direction::Request) {
        if (isAddressQuery(frame)) {
            return "请求：地址查询 (FA 25)";
        }
        return "请求：" + writeOrRequestWords(frame);
    }
    if ((function & kExceptionBit) != 0) {
        // An exception has length 5, so the code at index 2 is present. Masking with 0x7F brings
        // back the function that was asked for: 0x83 becomes 03.
        const std::uint8_t code = frame[2];
        const std::string name = exceptionName(code);
        return "异常应答：" + (name.empty() ? "异常码" : name) + " (" + FormatHex(code) + ")，" +
               station(frame[0]) + "，" + functionName(function & 0x7F);
    }
    if (isAddressQuery(frame)) {
        if (frame[2] == 0x01) {
            return "应答：地址查询 (FA 25)，地址 " + decimal(frame[3]);
        }
        return "应答：地址查询 (FA 25) 的原样回送";
    }
    switch (function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
        return "应答：" + readReplyWords(frame, request);
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10: {
        std::string words = "应答：" + writeOrRequestWords(frame);
        // Six bytes are compared because the echo of a multiple write repeats only station,
        // function, start and quantity; in the request, the byte count and data follow them
        // instead of the CRC.
        if (request.size() >= 6 &&
            std::equal(request.begin(), request.begin() + 6, frame.begin())) {
            words += "（回显请求）";
        }
        return words;
    }
    default:
        return "应答：" + functionName(function) + "，" + station(frame[0]);
    }
}

// The beginning of a frame that stopped short: as much as its first bytes say.
std::string headWords(Direction direction, std::span<const std::uint8_t> frame)
{
    // Needs two bytes, which both calls in describeFrame ensure; an exception's code may still be
    // missing, hence the size test further down.
    const std::uint8_t function = frame[1];
    if (isAddressQuery(frame)) {
        return direction == Direction::Request ? "请求：地址查询 (FA 25)"
                                               : "应答：地址查询 (FA 25)";
    }
    if (direction == Direction::Reply && (function & kExceptionBit) != 0) {
        std::string words = "异常应答";
        if (frame.size() > 2) {
            const std::string name = exceptionName(frame[2]);
            words += "：" + (name.empty() ? "异常码" : name) + " (" + FormatHex(frame[2]) + ")";
        }
        return words + "，" + station(frame[0]) + "，" + functionName(function & 0x7F);
    }
    return (direction == Direction::Request ? "请求：" : "应答：") + functionName(function) + "，" +
           station(frame[0]);
}

CrcVerdict checkCrc(std::span<const std::uint8_t> frame)
{
    CrcVerdict verdict;
    if (frame.size() < 4) {
        verdict.text = "过短";
        return verdict;
    }
    if (crcMatches(frame)) {
        verdict.status = CrcStatus::Correct;
        verdict.text = "正确";
        return verdict;
    }
    verdict.status = CrcStatus::Wrong;
    // Filled in only for a wrong CRC. For 01 03 00 00 00 01 it is 0x0A84, and the text gives 84
    // before 0A.
    verdict.expected = modbusCrc(frame.first(frame.size() - 2));
    // Low-order byte first, as on the line.
    verdict.text = "错误（应为 " + FormatHex(static_cast<std::uint8_t>(verdict.expected & 0xFF)) +
                   " " + FormatHex(static_cast<std::uint8_t>(verdict.expected >> 8)) + "）";
    return verdict;
}

} // namespace

// A code not listed, such as 07, gives an empty string; fullWords and headWords then put a general
// word beside the number, so the code still shows.
std::string exceptionName(std::uint8_t code)
{
    switch (code) {
    case 0x01:
        return "非法功能";
    case 0x02:
        return "非法数据地址";
    case 0x03:
        return "非法数据值";
    case 0x04:
        return "从站设备故障";
    case 0x05:
        return "确认";
    case 0x06:
        return "从站设备忙";
    case 0x08:
        return "存储奇偶性差错";
    case 0x0A:
        return "不可用网关路径";
    case 0x0B:
        return "网关目标设备响应失败";
    default:
        return {};
    }
}

FrameMeaning describeFrame(Direction direction, std::span<const std::uint8_t> frame,
                           std::span<const std::uint8_t> request)
{
    FrameMeaning meaning;
    const std::string size = decimal(static_cast<long long>(frame.size()));
    const auto length = frameLength(direction, frame);
    // lengthStillToCome is false below two bytes, so headWords can read frame[1]; a lone byte
    // falls through to the too-short case.
    if (!length && lengthStillToCome(direction, frame)) {
        meaning.words = headWords(direction, frame) + "，不完整：只有 " + size + " 字节";
        meaning.crc.text = "过短";
        return meaning;
    }
    // A reply 01 03 04 00 announces 9 bytes and has 4. Its CRC is not tried, since the last two
    // bytes at hand are not its checksum.
    if (length && frame.size() < *length) {
        meaning.words = headWords(direction, frame) + "，不完整：应为 " +
                        decimal(static_cast<long long>(*length)) + " 字节，只有 " + size + " 字节";
        meaning.crc.text = "过短";
        return meaning;
    }
    // A kind with no length of its own needs at least station, function and two CRC bytes.
    if (!length && frame.size() < 4) {
        meaning.words = "过短，不成帧（" + size + " 字节）";
        meaning.crc.text = "过短";
        return meaning;
    }
    // Only the frame's own length is worded and checked, so an 8-byte request followed by 2 more
    // bytes can still have a correct CRC, with the 2 reported as extra.
    const auto whole = length ? frame.first(*length) : frame;
    meaning.words = fullWords(direction, whole, request);
    meaning.crc = checkCrc(whole);
    if (whole.size() < frame.size()) {
        meaning.words +=
            "，其后多出 " + decimal(static_cast<long long>(frame.size() - whole.size())) + " 字节";
    }
    return meaning;
}

} // namespace rtu

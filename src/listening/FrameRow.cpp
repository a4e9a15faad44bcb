#include "listening/FrameRow.h"

#include "link/FrameMeaning.h"
#include "link/HexText.h"

#include <charconv>

namespace listening {

namespace {

constexpr const char* kRequest = "请求";
constexpr const char* kReply = "应答";
constexpr const char* kUnknown = "未知";
constexpr const char* kUnanswered = "无应答";
constexpr const char* kCrcCorrect = "正确";
constexpr const char* kTruncated = "（在 256 字节处截断）";
constexpr const char* kRequestPrefix = "请求：";

std::string hexText(std::span<const std::uint8_t> bytes)
{
    std::string text = rtu::requestText(bytes);
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// A frame of no known form: what its first bytes name when its CRC checks
// (a function of no known length, say), else only its size.
std::string unknownWords(const HeardFrame& frame)
{
    const std::string size = std::to_string(frame.bytes.size());
    if (!frame.crcCorrect) {
        return "无法识别：不是请求也不是应答（" + size + " 字节）";
    }
    std::string words = rtu::describeFrame(rtu::Direction::Request, frame.bytes).words;
    if (words.starts_with(kRequestPrefix)) {
        words.erase(0, std::char_traits<char>::length(kRequestPrefix));
    }
    return "方向不明：" + words + "（" + size + " 字节）";
}

} // namespace

std::string millisecondsText(std::int64_t ns)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(ns) / 1e6,
                                   std::chars_format::fixed, 2)
                         .ptr;
    return {text, end};
}

FrameRow frameRow(const HeardFrame& frame)
{
    FrameRow row;
    row.hex = hexText(frame.bytes);
    switch (frame.side) {
    case Side::Request: {
        row.side = kRequest;
        const rtu::FrameMeaning meaning = rtu::describeFrame(rtu::Direction::Request, frame.bytes);
        row.meaning = meaning.words;
        row.crc = meaning.crc.text;
        if (frame.unanswered) {
            row.replyMs = kUnanswered;
        }
        break;
    }
    case Side::Reply: {
        row.side = kReply;
        const rtu::FrameMeaning meaning =
            rtu::describeFrame(rtu::Direction::Reply, frame.bytes, frame.request);
        row.meaning = meaning.words;
        row.crc = meaning.crc.text;
        if (frame.replyNs >= 0) {
            row.replyMs = millisecondsText(frame.replyNs);
        }
        break;
    }
    case Side::Unknown:
        row.side = kUnknown;
        row.meaning = unknownWords(frame);
        // Where a frame of no known form ends its CRC says nothing, unless it checks.
        row.crc = frame.crcCorrect ? kCrcCorrect : "";
        break;
    }
    if (frame.cut == HeardFrame::Cut::Limit) {
        row.meaning += kTruncated;
    }
    return row;
}

} // namespace listening

#include "link/HexText.h"

namespace rtu {

namespace {
constexpr char digits[] = "0123456789ABCDEF";
}

std::string FormatHex(std::uint8_t bb)
{
    return {digits[bb >> 4], digits[bb & 0x0F]};
}

std::string requestText(std::span<const std::uint8_t> frame)
{
    std::string text;
    text.reserve(frame.size() * 3);
    for (std::uint8_t byte : frame) {
        text += FormatHex(byte);
        text += ' ';
    }
    return text;
}

std::string replyText(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t byte : bytes) {
        text += ' ';
        text += FormatHex(byte);
    }
    return text;
}

} // namespace rtu

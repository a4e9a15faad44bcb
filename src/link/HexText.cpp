/*
 * Turns bytes into spaced hexadecimal text and back. Both writers build on one two-digit formatter
 * and differ only in the side of a byte on which the blank goes; the parser reads either layout
 * because it skips blanks between digit groups.
 */
#include "link/HexText.h"

namespace rtu {

namespace {

constexpr char digits[] = "0123456789ABCDEF";

int digitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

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

// Empty or all-blank text gives an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> bytesOfText(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        if (isBlank(text[at])) {
            ++at;
            continue;
        }
        int value = 0;
        std::size_t digitCount = 0;
        for (; at < text.size() && !isBlank(text[at]); ++at, ++digitCount) {
            const int digit = digitValue(text[at]);
            // Refusing a third digit keeps value within 0xFF, so the cast below loses nothing:
            // "1F" gives 1 * 16 + 15 = 31, while "1F0" gives nullopt.
            if (digit < 0 || digitCount == 2) {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

} // namespace rtu

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtu {

// Two upper-case hexadecimal digits, "00" to "FF".
std::string FormatHex(std::uint8_t bb);

// A request as the window shows it: each byte's two digits followed by a blank.
std::string requestText(std::span<const std::uint8_t> frame);

// Received bytes as the window shows them: a blank before each byte's two digits.
std::string replyText(std::span<const std::uint8_t> bytes);

// The bytes of a hex text, the inverse of requestText and replyText: bytes of
// one or two hexadecimal digits (either case) between blanks, leading and
// trailing blanks allowed. Nothing when any part of it is not such a byte.
std::optional<std::vector<std::uint8_t>> bytesOfText(std::string_view text);

} // namespace rtu

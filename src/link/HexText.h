#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace rtu {

// Two upper-case hexadecimal digits, "00" to "FF".
std::string FormatHex(std::uint8_t bb);

// A request as the window shows it: each byte's two digits followed by a blank.
std::string requestText(std::span<const std::uint8_t> frame);

// Received bytes as the window shows them: a blank before each byte's two digits.
std::string replyText(std::span<const std::uint8_t> bytes);

} // namespace rtu

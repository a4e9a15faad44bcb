#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// Bytes from hex text with blanks between them: "02 03 00 00".
inline std::vector<std::uint8_t> hex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string digits;
    while (in >> digits) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
    }
    return bytes;
}

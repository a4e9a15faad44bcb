/*
 * Computes the Modbus checksum bit by bit and uses it both to make the two bytes that end a frame
 * and to test the two received.
 */
#include "link/Crc16.h"

#include <algorithm>

namespace rtu {

std::uint16_t modbusCrc(std::span<const std::uint8_t> bytes)
{
    std::uint16_t reg = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        reg ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (reg & 1U) != 0;
            reg >>= 1;
            if (carry) {
                reg ^= 0xA001;
            }
        }
    }
    return reg;
}

CrcBytes Crc16(std::span<const std::uint8_t> cmdstring, int j)
{
    // Clamped, so a negative j gives an empty span, whose CRC is the start value 0xFFFF, and a j
    // just past the end covers the whole span.
    const auto count =
        static_cast<std::size_t>(std::clamp(j + 1, 0, static_cast<int>(cmdstring.size())));
    const std::uint16_t crc = modbusCrc(cmdstring.first(count));
    return {.HiByte = crc & 0xFF, .LoByte = static_cast<std::uint8_t>(crc >> 8)};
}

bool crcMatches(std::span<const std::uint8_t> frame)
{
    if (frame.size() < 3) {
        return false;
    }
    const std::uint16_t crc = modbusCrc(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

} // namespace rtu

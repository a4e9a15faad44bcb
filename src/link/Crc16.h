#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace rtu {

// The two checksum bytes as the window keeps them. The names are historical:
// HiByte holds the CRC's low-order byte, which Modbus RTU sends first, and
// LoByte its high-order byte, sent second.
struct CrcBytes
{
    std::int32_t HiByte = 0;
    std::uint8_t LoByte = 0;
};

// Modbus CRC-16 (reflected polynomial 0xA001, initial value 0xFFFF).
std::uint16_t modbusCrc(std::span<const std::uint8_t> bytes);

// Checksum over cmdstring[0..j] inclusive.
CrcBytes Crc16(std::span<const std::uint8_t> cmdstring, int j);

// True when the last two of the given bytes are the CRC of the ones before them.
bool crcMatches(std::span<const std::uint8_t> frame);

} // namespace rtu

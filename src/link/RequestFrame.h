#pragma once

#include <array>
#include <cstdint>

namespace rtu {

// Every request is eight bytes: address, function code, four payload bytes
// and the CRC.
using RequestFrame = std::array<std::uint8_t, 8>;

// Completes bytes 0 to 5 with their CRC in bytes 6 and 7.
RequestFrame sealFrame(const std::array<std::uint8_t, 6>& body);

RequestFrame queryFrame(std::uint8_t station, std::uint8_t function, std::uint8_t start,
                        std::uint8_t count);
RequestFrame parameterReadFrame(std::uint8_t station, std::uint8_t function, std::uint8_t reg);
// Parameters live at register 0x0A00 + row + 1.
RequestFrame parameterWriteFrame(std::uint8_t station, std::uint8_t row, std::uint16_t value);
// The address query goes to the sensors' common address 0xFA with the
// vendor function 0x25.
RequestFrame addressReadFrame();
// The bus address lives in register 0x0B00.
RequestFrame addressChangeFrame(std::uint8_t oldAddress, std::uint8_t newAddress);

} // namespace rtu

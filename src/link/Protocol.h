#pragma once

#include <array>
#include <cstdint>

// The numbers of the line's protocol that more than one part speaks by:
// the Modbus function codes the sensor knows, its vendor address query, the
// registers of its two parameters, the line's rates, the stations and the
// sensor's range of directions.
namespace rtu {

inline constexpr std::uint8_t kReadHolding = 0x03;
inline constexpr std::uint8_t kReadInput = 0x04;
inline constexpr std::uint8_t kWriteSingle = 0x06;
// An exception reply echoes the function code with this bit set.
inline constexpr std::uint8_t kExceptionBit = 0x80;

// The address query goes to the sensors' common address with the vendor
// function.
inline constexpr std::uint8_t kQueryStation = 0xFA;
inline constexpr std::uint8_t kAddressQuery = 0x25;

// Written with function 06: the range coefficient and the bus address.
inline constexpr std::uint16_t kRangeRegister = 0x0A05;
inline constexpr std::uint16_t kAddressRegister = 0x0B00;

// The rates the sensor runs at, always 8N1, in the order the port settings
// list them.
inline constexpr std::array<int, 4> kLineRates = {4800, 9600, 14400, 19200};
inline constexpr int kDefaultRate = 9600;

constexpr bool isLineRate(int baud)
{
    for (const int rate : kLineRates) {
        if (rate == baud) {
            return true;
        }
    }
    return false;
}

// Modbus gives stations 1 to 247; 0 is the broadcast and the rest reserved.
inline constexpr int kLowestStation = 1;
inline constexpr int kHighestStation = 247;

// The sensor reports its direction in register 0 in tenths of a degree, 0 to
// 3599. 3600 and above are no direction it measures (0xFFFF is what it sends
// when it has no measurement): out of range wherever a direction is shown,
// printed or counted, and never folded onto the circle (3600 is not 0.0).
inline constexpr std::uint16_t kHighestDirectionTenths = 3599;

constexpr bool directionInRange(std::uint16_t tenths)
{
    return tenths <= kHighestDirectionTenths;
}

} // namespace rtu

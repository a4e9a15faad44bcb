#pragma once

#include "listening/HeardFrame.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace listening {

// The registers another master read, from a reply heard to its request.
struct RegistersRead
{
    std::uint8_t station = 0;
    std::uint8_t function = 0; // 03 or 04
    std::uint16_t start = 0;
    std::vector<std::uint16_t> values; // from `start` on
};

// What `reply` says of the registers its request asked for: only for a reply
// whose CRC checks that answers a read of holding or input registers (03,
// 04) with the byte count asked for, as the window takes its own replies.
std::optional<RegistersRead> registersRead(const HeardFrame& reply);

// The wind direction in tenths of a degree, as the sensor's register 0 holds
// it, when `reply` answers a read that begins at register 0 of `station`:
// what the window's value box shows of the other master's reads.
std::optional<std::uint16_t> directionRead(const HeardFrame& reply, std::uint8_t station);

} // namespace listening

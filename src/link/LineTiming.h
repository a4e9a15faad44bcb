#pragma once

#include <cstdint>

namespace rtu {

// The line runs 8N1: a start bit, eight data bits and a stop bit make ten
// bit times a character.
constexpr int kBitsPerCharacter = 10;

constexpr std::int64_t characterTimeNs(int baud)
{
    return baud > 0 ? std::int64_t{kBitsPerCharacter} * 1'000'000'000 / baud : 0;
}

// Modbus RTU ends a frame after 3.5 character times of silence; above 19200
// baud the gap is fixed at 1.75 ms.
constexpr std::int64_t interFrameGapNs(int baud)
{
    if (baud <= 0) {
        return 0;
    }
    if (baud > 19200) {
        return 1'750'000;
    }
    return std::int64_t{kBitsPerCharacter} * 3'500'000'000 / baud;
}

// How long `bytes` characters take on the wire.
constexpr std::int64_t wireTimeNs(std::int64_t bytes, int baud)
{
    return bytes * characterTimeNs(baud);
}

} // namespace rtu

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rtu {

// A frame an integrator types to send as it is: hexadecimal bytes, with the
// CRC appended on request.
struct TypedFrame
{
    enum class Fault
    {
        None,
        Empty,     // no byte typed
        NotHex,    // `at` is the offset of a character that is no hex digit
        OddDigits, // `at` starts a run of digits that does not split into bytes
        TooLong,   // `length` bytes, CRC included: more than an RTU frame holds
    };

    Fault fault = Fault::None;
    std::vector<std::uint8_t> bytes; // what goes on the line, the CRC's two bytes last
    std::size_t at = 0;
    std::size_t length = 0;
};

// The longest frame Modbus RTU allows, its CRC included.
inline constexpr std::size_t kLongestFrame = 256;

// Bytes are separated by blanks, tabs, line ends, commas, semicolons, colons
// or hyphens, each written with one or two digits and an optional 0x
// ("01 03 0x00 0 00 1"); a longer run of digits is read two at a time
// ("010300000001"). Upper and lower case alike. With `appendCrc` the CRC is
// added, low-order byte first as on the wire.
TypedFrame typedFrame(std::string_view text, bool appendCrc);

} // namespace rtu

#pragma once

#include <cstdint>

namespace rtu {

// Which request a reply answers, and so what decoding takes from it. The
// codes are the ones the window has always used; 4 was never assigned.
enum class ReplyKind : std::int16_t
{
    None = 0,
    Measurement = 1,
    ParameterRead = 2,
    ParameterWrite = 3,
    Address = 5,
};

} // namespace rtu

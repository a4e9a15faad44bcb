#pragma once

#include <cstdint>

namespace readings {

// The sensor reports its direction in tenths of a degree, 0 to 3599. 3600
// and above are not directions it measures (0xFFFF, 6553.5, is what it sends
// when it has no measurement): such a reading is out of range wherever a
// direction is shown, printed or counted, and is never folded onto the
// circle (3600 is not 0.0).
inline constexpr std::uint16_t kMaxTenths = 3599;

constexpr bool directionInRange(std::uint16_t tenths)
{
    return tenths <= kMaxTenths;
}

} // namespace readings

#pragma once

#include "link/Protocol.h"

#include <cstdint>

namespace readings {

// The readings library's rule for a direction, the sensor's own range (see
// rtu::directionInRange): 0 to 3599 tenths of a degree. Out-of-range
// readings are counted apart, and left out of every statistic and of the
// trend.
inline constexpr std::uint16_t kMaxTenths = rtu::kHighestDirectionTenths;

constexpr bool directionInRange(std::uint16_t tenths)
{
    return rtu::directionInRange(tenths);
}

} // namespace readings

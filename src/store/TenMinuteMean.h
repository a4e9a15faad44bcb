#pragma once

#include "readings/CircularStats.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace store {

// Met services compare winds over 10-minute intervals of UTC that start on
// the clock's tens (:00, :10, ...).
inline constexpr std::int64_t kIntervalMs = 600'000;

// The start of the interval holding a time (milliseconds since the epoch).
constexpr std::int64_t intervalStart(std::int64_t epochMs)
{
    const std::int64_t start = epochMs / kIntervalMs * kIntervalMs;
    return start > epochMs ? start - kIntervalMs : start;
}

// What one station's readings of one interval come to. `count` is of the
// in-range readings, which alone make the mean, σθ and the arc; readings
// out of the sensor's range are counted apart.
struct TenMinuteMean
{
    std::int64_t startMs = 0;
    std::uint8_t station = 0;
    std::size_t count = 0;
    std::optional<double> mean;  // direction of the mean unit vector
    std::optional<double> sigma; // Yamartino's σθ
    // The mean unit vector's length, 0 to 1 (1: every reading the same
    // direction): what the means of a longer span are summed up from.
    std::optional<double> resultant;
    std::optional<readings::Arc> arc;
    std::size_t outOfRange = 0;
};

} // namespace store

#pragma once

#include "readings/CircularStats.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace readings {

// Directions in tenths of a degree (0 to 3599, what the sensor reports) that
// come and go one at a time, as in a sliding span of readings: a count per
// tenth and exact sums of the unit vectors. Adding or removing a direction
// costs the same whatever the count; a summary looks at the 3600 counts once,
// so its cost is bounded too. The figures are those summarize() gives for the
// same directions.
class DirectionHistogram
{
public:
    static constexpr int kTenths = 3600;

    // Out-of-range values are the caller's to leave out.
    void add(std::uint16_t tenths);
    void remove(std::uint16_t tenths);
    void clear() { *this = {}; }

    std::size_t count() const { return m_count; }
    std::optional<double> mean() const;
    std::optional<double> sigma() const;
    std::optional<Arc> arc() const;
    DirectionSummary summary() const;

private:
    std::array<std::uint32_t, kTenths> m_bins{};
    std::size_t m_count = 0;
    // Sums of sine and cosine in fixed point, so a removal undoes its
    // addition exactly and no rounding piles up over an hour of readings.
    std::int64_t m_sin = 0;
    std::int64_t m_cos = 0;
};

} // namespace readings

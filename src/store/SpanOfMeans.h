#pragma once

#include "readings/CircularStats.h"
#include "store/TenMinuteMean.h"

#include <cstddef>
#include <span>

namespace store {

// What the 10-minute means of a long span (the wind window's days) come to:
// the direction and σθ exactly as from all their readings, since each
// interval's mean unit vector weighs its count times its length; and the
// smallest arc that holds every interval's arc, which may be wider than the
// readings' own (an interval's arc does not say where inside it its readings
// lay).
struct SpanOfMeans
{
    readings::DirectionSummary directions; // count: the in-range readings
    std::size_t outOfRange = 0;
    std::size_t intervals = 0;
};

SpanOfMeans summarizeMeans(std::span<const TenMinuteMean> means);

} // namespace store

#pragma once

#include "readings/DirectionHistogram.h"
#include "readings/ReadingsLog.h"
#include "readings/TrendColumns.h"

#include <cstdint>

namespace readings {

// The statistics and the trend of the newest `spanMs` of a readings log,
// ending at the newest reading. Following the log costs the same per reading
// whatever the span: each new reading is added and each that falls out of the
// span is removed once. Out-of-range readings are counted apart and left out
// of the statistics and the trend (which breaks its line there).
class SpanTracker
{
public:
    SpanTracker(std::int64_t spanMs, int columns);

    std::int64_t spanMs() const { return m_spanMs; }

    // Starts afresh from the readings of the span that `log` holds now.
    void reset(const ReadingsLog& log);
    // Takes in the readings appended since the last call.
    void follow(const ReadingsLog& log);

    const DirectionHistogram& directions() const { return m_directions; }
    std::size_t outOfRange() const { return m_outOfRange; }
    const TrendColumns& trend() const { return m_trend; }
    // The readings of the span, in- and out-of-range: [firstSeq(), endSeq()).
    std::uint64_t firstSeq() const { return m_tailSeq; }
    std::uint64_t endSeq() const { return m_nextSeq; }

private:
    std::int64_t m_spanMs;
    DirectionHistogram m_directions;
    std::size_t m_outOfRange = 0;
    TrendColumns m_trend;
    std::uint64_t m_tailSeq = 0;
    std::uint64_t m_nextSeq = 0;
};

} // namespace readings

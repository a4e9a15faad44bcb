#pragma once

#include "readings/DirectionHistogram.h"
#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace store {

// The intervals still open, kept up to date reading by reading, and closed
// once their time is over. All stations share the open interval: a reading
// in a later one closes every station's, as does the clock passing its end.
// A reading stamped before the open interval (the clock was set back, or a
// reply came in after its interval was closed) counts in the open one, so a
// closed interval is never opened again.
class TenMinuteMeans
{
public:
    TenMinuteMeans();
    ~TenMinuteMeans();
    TenMinuteMeans(TenMinuteMeans&&) noexcept;
    TenMinuteMeans& operator=(TenMinuteMeans&&) noexcept;

    // Takes in a reading at its wall time; the intervals it closes are
    // appended to `closed`, station by station.
    void add(const readings::Reading& reading, std::vector<TenMinuteMean>& closed);
    // Closes the open interval when it ended at or before `epochMs`.
    void closeEndedBy(std::int64_t epochMs, std::vector<TenMinuteMean>& closed);
    // Nothing before `epochMs` is opened again: the intervals up to there are
    // closed already (in a file being resumed, say).
    void closedUpTo(std::int64_t epochMs);

    // The start of the open interval; empty when none is open.
    std::optional<std::int64_t> openStart() const;
    // The open interval of each station so far, by station.
    std::vector<TenMinuteMean> open() const;

private:
    struct Station
    {
        readings::DirectionHistogram directions;
        double sin = 0; // the sums of the unit vectors, for their length
        double cos = 0;
        std::size_t outOfRange = 0;
    };
    TenMinuteMean summaryOf(std::uint8_t station, const Station& s) const;
    void closeAll(std::vector<TenMinuteMean>& closed);

    std::optional<std::int64_t> m_openStart;
    std::int64_t m_floor; // nothing before it opens again
    // A histogram is 14 KB: one for each station that has readings now.
    std::array<std::unique_ptr<Station>, 256> m_stations;
    std::vector<std::uint8_t> m_present;
};

} // namespace store

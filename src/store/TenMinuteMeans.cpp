/*
 * Gathers readings into one running total per station and turns the totals into TenMinuteMean rows
 * when the shared interval ends. add() and closeEndedBy() both close through closeAll(), which
 * raises m_floor so that later readings can't reopen the time before it. m_present lists, in
 * ascending order, the stations with readings in the open interval; their Station objects stay
 * allocated between intervals and are only cleared.
 */
#include "store/TenMinuteMeans.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace store {

namespace {

struct UnitVectors
{
    std::array<double, readings::DirectionHistogram::kTenths> sin{};
    std::array<double, readings::DirectionHistogram::kTenths> cos{};

    UnitVectors()
    {
        for (int t = 0; t < readings::DirectionHistogram::kTenths; ++t) {
            // The index is the raw direction in tenths of a degree: 900 stands for 90.0.
            const double radians = t / 10.0 * std::numbers::pi / 180.0;
            sin[static_cast<std::size_t>(t)] = std::sin(radians);
            cos[static_cast<std::size_t>(t)] = std::cos(radians);
        }
    }
};

const UnitVectors& unitVectors()
{
    static const UnitVectors table;
    return table;
}

} // namespace

TenMinuteMeans::TenMinuteMeans() : m_floor(std::numeric_limits<std::int64_t>::min()) {}
TenMinuteMeans::~TenMinuteMeans() = default;
TenMinuteMeans::TenMinuteMeans(TenMinuteMeans&&) noexcept = default;
TenMinuteMeans& TenMinuteMeans::operator=(TenMinuteMeans&&) noexcept = default;

void TenMinuteMeans::add(const readings::Reading& reading, std::vector<TenMinuteMean>& closed)
{
    // The floor lifts late readings: once 09:10 to 09:20 is closed, a reading stamped 09:14 is
    // taken as 09:20.
    const std::int64_t start = intervalStart(std::max(reading.wallMs, m_floor));
    if (m_openStart && start > *m_openStart) {
        closeAll(closed);
    }
    if (!m_openStart) {
        m_openStart = start;
    }
    std::unique_ptr<Station>& station = m_stations[reading.station];
    if (!station) {
        station = std::make_unique<Station>();
    }
    // Both counters at zero mean this is the station's first reading of the interval, so
    // closeAll() must reset both or the station would be missing from m_present.
    if (station->directions.count() == 0 && station->outOfRange == 0) {
        m_present.insert(std::upper_bound(m_present.begin(), m_present.end(), reading.station),
                         reading.station);
    }
    if (reading.inRange()) {
        station->directions.add(reading.raw);
        station->sin += unitVectors().sin[reading.raw];
        station->cos += unitVectors().cos[reading.raw];
    } else {
        ++station->outOfRange;
    }
}

void TenMinuteMeans::closeEndedBy(std::int64_t epochMs, std::vector<TenMinuteMean>& closed)
{
    // The end is exclusive: an interval from 09:10 is over at 09:20 exactly.
    if (m_openStart && *m_openStart + kIntervalMs <= epochMs) {
        closeAll(closed);
    }
}

void TenMinuteMeans::closedUpTo(std::int64_t epochMs)
{
    m_floor = std::max(m_floor, epochMs);
}

std::optional<std::int64_t> TenMinuteMeans::openStart() const
{
    return m_openStart;
}

std::vector<TenMinuteMean> TenMinuteMeans::open() const
{
    std::vector<TenMinuteMean> out;
    for (std::uint8_t station : m_present) {
        out.push_back(summaryOf(station, *m_stations[station]));
    }
    return out;
}

TenMinuteMean TenMinuteMeans::summaryOf(std::uint8_t station, const Station& s) const
{
    TenMinuteMean mean;
    mean.startMs = m_openStart.value_or(0);
    mean.station = station;
    mean.count = s.directions.count();
    mean.mean = s.directions.mean();
    mean.sigma = s.directions.sigma();
    mean.arc = s.directions.arc();
    if (mean.count > 0) {
        // Readings at 0 and 90 degrees sum to (1, 1), giving 1.414 / 2 = 0.707. A station with
        // only out-of-range readings has no resultant.
        mean.resultant = std::hypot(s.sin, s.cos) / static_cast<double>(mean.count);
    }
    mean.outOfRange = s.outOfRange;
    return mean;
}

void TenMinuteMeans::closeAll(std::vector<TenMinuteMean>& closed)
{
    for (std::uint8_t station : m_present) {
        Station& s = *m_stations[station];
        closed.push_back(summaryOf(station, s));
        s.directions.clear();
        s.sin = 0;
        s.cos = 0;
        s.outOfRange = 0;
    }
    m_present.clear();
    // m_openStart is reset last, because summaryOf() and the new floor both read it.
    if (m_openStart) {
        m_floor = std::max(m_floor, *m_openStart + kIntervalMs);
    }
    m_openStart.reset();
}

} // namespace store

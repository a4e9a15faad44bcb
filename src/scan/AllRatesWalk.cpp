/*
 * Runs one ScanWalk over the range for each rate in turn and records which stations answered.
 * Calls alternate: next hands out a question, and settle must close it before next gives another.
 */
#include "scan/AllRatesWalk.h"

#include <stdexcept>

namespace scan {

AllRatesWalk::AllRatesWalk(const ScanRange& range, std::span<const int> rates)
    : m_range(range), m_rates(rates.begin(), rates.end()), m_walk(range)
{
    if (m_rates.empty()) {
        throw std::invalid_argument("a search over every rate needs at least one rate");
    }
}

std::optional<RateAsk> AllRatesWalk::next()
{
    if (m_current) {
        return std::nullopt;
    }
    // The walk is replaced only when another rate follows, so after the last rate it stays
    // finished and next returns nothing.
    if (m_walk.finished() && m_rateIndex + 1 < m_rates.size()) {
        ++m_rateIndex;
        m_walk = ScanWalk(m_range);
        m_asked = false;
    }
    const auto station = m_walk.next();
    if (!station) {
        return std::nullopt;
    }
    m_current = RateAsk{rate(), *station, !m_asked};
    m_asked = true;
    return m_current;
}

void AllRatesWalk::settle(bool answered)
{
    if (!m_current) {
        return;
    }
    // Recorded before the reset below, which clears the station and rate.
    if (answered) {
        m_found.push_back({m_current->station, m_current->rate});
    }
    m_current.reset();
    m_walk.settle();
}

std::int64_t AllRatesWalk::timeLeftMs(std::int64_t spentOnCurrentMs) const
{
    // With 4 rates, 35 stations and 100 ms, the start gives 3500 + 3 * 3500 = 14000 ms.
    const auto ratesAfter = static_cast<std::int64_t>(m_rates.size() - 1 - m_rateIndex);
    // Between two rates the finished walk of the one before still counts as
    // the rate being asked at.
    return m_walk.timeLeftMs(spentOnCurrentMs) +
           ratesAfter * m_range.stations() * std::int64_t{m_range.timeoutMs};
}

} // namespace scan

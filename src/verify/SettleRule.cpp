/*
 * Judges from a sliding window of readings whether the vane has come to rest. Each add() drops
 * what has grown too old and works the answer out afresh, so the getters only return stored
 * results.
 */
#include "verify/SettleRule.h"

#include "readings/CircularStats.h"

#include <algorithm>
#include <cmath>

namespace verify {

void SettleWindow::add(const readings::Reading& reading)
{
    // An out-of-range reading starts the watch too, though it never enters the window.
    if (!m_watchedSinceMs) {
        m_watchedSinceMs = reading.monoMs;
    }
    m_newestMs = std::max(m_newestMs, reading.monoMs);
    if (reading.inRange()) {
        m_recent.push_back({reading.monoMs, reading.degrees()});
    }
    // At a newest time of 5000 and a span of 2000, a reading at 3000 goes and one at 3001 stays.
    while (!m_recent.empty() && m_recent.front().monoMs <= m_newestMs - m_rule.spanMs) {
        m_recent.pop_front();
    }
    evaluate();
}

void SettleWindow::clear()
{
    m_watchedSinceMs.reset();
    m_newestMs = 0;
    m_recent.clear();
    m_settled = false;
    m_mean.reset();
    m_spread.reset();
}

void SettleWindow::evaluate()
{
    readings::DirectionSums sums;
    for (const Recent& recent : m_recent) {
        sums.add(recent.degrees);
    }
    m_mean = sums.mean();
    m_spread.reset();
    if (m_mean) {
        double farthest = 0;
        for (const Recent& recent : m_recent) {
            farthest =
                std::max(farthest, std::abs(readings::signedDifference(recent.degrees, *m_mean)));
        }
        m_spread = farthest;
    }
    // A tiny allowance, so that a reading exactly at the band's edge (a tenth
    // of a degree is not exact in binary) counts as inside.
    constexpr double kSlack = 1e-9;
    // The watch's start is kept apart because the oldest reading in the window is always younger
    // than the span and could not prove it covered. The mean is tested first: the spread exists
    // only with it.
    m_settled = m_mean && m_watchedSinceMs && m_newestMs - *m_watchedSinceMs >= m_rule.spanMs &&
                m_recent.size() >= m_rule.minReadings && *m_spread <= m_rule.bandDeg + kSlack;
}

} // namespace verify

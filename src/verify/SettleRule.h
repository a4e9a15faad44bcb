#pragma once

#include "readings/ReadingsLog.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace verify {

// When the vane counts as settled: every in-range reading of the last
// `spanMs` lies within `bandDeg` of their circular mean, there are at least
// `minReadings` of them, and the readings watched cover the whole span (the
// vane has been watched for that long since it was last turned or the line
// came back).
struct SettleRule
{
    std::int64_t spanMs = 2000;
    double bandDeg = 0.5;
    std::size_t minReadings = 5;

    bool operator==(const SettleRule&) const = default;
};

// The readings of the settle span, fed one at a time in the order of their
// monotonic times. Out-of-range readings (raw 3600 and above, 0xFFFF) are
// neither counted nor checked: they say nothing about where the vane points.
class SettleWindow
{
public:
    explicit SettleWindow(SettleRule rule) : m_rule(rule) {}

    void add(const readings::Reading& reading);
    // Forgets every reading: the next one starts the watch afresh.
    void clear();

    const SettleRule& rule() const { return m_rule; }
    bool settled() const { return m_settled; }
    // The circular mean of the in-range readings of the span; empty without
    // any or when they cancel.
    std::optional<double> mean() const { return m_mean; }
    // How far the farthest of them lies from that mean.
    std::optional<double> spread() const { return m_spread; }
    std::size_t count() const { return m_recent.size(); }

private:
    void evaluate();

    SettleRule m_rule;
    std::optional<std::int64_t> m_watchedSinceMs;
    std::int64_t m_newestMs = 0;
    struct Recent
    {
        std::int64_t monoMs;
        double degrees;
    };
    std::deque<Recent> m_recent;
    bool m_settled = false;
    std::optional<double> m_mean;
    std::optional<double> m_spread;
};

} // namespace verify

#pragma once

#include "link/Protocol.h"
#include "scan/ScanRange.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace scan {

// One station to ask, at one rate. The line is set to `rate` before the
// question goes out; `rateChanged` marks the first question at a rate.
struct RateAsk
{
    int rate = 0;
    int station = 0;
    bool rateChanged = false;

    bool operator==(const RateAsk&) const = default;
};

// A station that answered, and the rate it answered at.
struct FoundAt
{
    int station = 0;
    int rate = 0;

    bool operator==(const FoundAt&) const = default;
};

// The search of a range at every rate, for a sensor of unknown address and
// rate: the whole range at the first rate, lowest station first, then at the
// next, in the order given (4800, 9600, 14400 and 19200 by default). Every
// station is asked at every rate, so two sensors at one address but at
// different rates are both found.
class AllRatesWalk
{
public:
    explicit AllRatesWalk(const ScanRange& range,
                          std::span<const int> rates = std::span<const int>(rtu::kLineRates));

    const ScanRange& range() const { return m_range; }
    const std::vector<int>& rates() const { return m_rates; }
    // Hands out the next station to ask and its rate; nothing while the last
    // one handed out is still being asked, or once every rate has been.
    std::optional<RateAsk> next();
    // The station being asked has answered or timed out; one that answered is
    // listed with its rate.
    void settle(bool answered);
    std::optional<RateAsk> current() const { return m_current; }
    // The rate being asked at: the first before anything was asked, the last
    // once all were.
    int rate() const { return m_rates[m_rateIndex]; }

    // Questions answered or timed out so far, over every rate, and of how
    // many: the range's stations times the rates.
    int settled() const { return m_rateIndex * m_range.stations() + m_walk.settled(); }
    int total() const { return static_cast<int>(m_rates.size()) * m_range.stations(); }
    bool finished() const { return settled() >= total(); }
    const std::vector<FoundAt>& found() const { return m_found; }

    // At most this long until the end, at every rate still to come: every
    // question not yet settled may take its whole time-out, less what the one
    // being asked has already spent.
    std::int64_t timeLeftMs(std::int64_t spentOnCurrentMs = 0) const;

private:
    ScanRange m_range;
    std::vector<int> m_rates;
    std::size_t m_rateIndex = 0;
    ScanWalk m_walk;
    bool m_asked = false; // anything asked at the current rate
    std::optional<RateAsk> m_current;
    std::vector<FoundAt> m_found;
};

} // namespace scan

#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

namespace cli {

// Reply times for a median and a p99 over runs of any length in fixed memory:
// a histogram of logarithmic bins 0.5 % wide from 1 µs to some 8 minutes, so a
// quantile is within 0.25 % of the true one.
class ReplyTimes
{
public:
    void add(std::chrono::nanoseconds time);
    std::uint64_t count() const { return m_count; }
    // The q-quantile (0 < q <= 1) by nearest rank, in milliseconds; empty
    // before the first time.
    std::optional<double> quantileMs(double q) const;

private:
    static constexpr std::size_t kBins = 4000;
    std::array<std::uint64_t, kBins> m_bins{};
    std::uint64_t m_count = 0;
};

} // namespace cli

/*
 * Counts each time in a bin chosen by its logarithm, and finds a quantile by adding up bins until
 * its rank is reached.
 */
#include "cli/ReplyTimes.h"

#include <cmath>

namespace cli {

namespace {

constexpr double kGrowth = 1.005;
constexpr double kFirstNs = 1000.0; // the lower edge of bin 0

} // namespace

void ReplyTimes::add(std::chrono::nanoseconds time)
{
    const double ns = static_cast<double>(time.count());
    std::size_t bin = 0;
    // Shorter times stay in bin 0, which also keeps zero away from the logarithm.
    if (ns > kFirstNs) {
        bin = static_cast<std::size_t>(std::log(ns / kFirstNs) / std::log(kGrowth));
    }
    // The last bin takes everything longer.
    ++m_bins[std::min(bin, kBins - 1)];
    ++m_count;
}

std::optional<double> ReplyTimes::quantileMs(double q) const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    // Of 5 times, the median has rank ceil(2.5) = 3.
    auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(m_count)));
    rank = std::max<std::uint64_t>(rank, 1);
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < kBins; ++bin) {
        seen += m_bins[bin];
        if (seen >= rank) {
            // The bin's geometric middle.
            const double ns = kFirstNs * std::pow(kGrowth, static_cast<double>(bin) + 0.5);
            return ns / 1e6;
        }
    }
    return std::nullopt;
}

} // namespace cli

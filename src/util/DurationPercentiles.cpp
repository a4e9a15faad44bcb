/*
 * Estimates percentiles from counts in a fixed set of buckets, so memory does not grow with the
 * number of durations. Buckets are 1 µs wide below 1 ms and widen by 0.1 % a step above it. add()
 * counts into them and quantile() walks them from the shortest up.
 */
#include "util/DurationPercentiles.h"

#include <algorithm>
#include <cmath>

namespace util {

namespace {

constexpr std::int64_t kExactMicros = 1000;
constexpr double kStep = 1.001;
// Up to 1000 s; anything longer is counted in the last bucket.
const std::size_t kBuckets =
    kExactMicros + static_cast<std::size_t>(std::log(1e6) / std::log(kStep)) + 1;

std::size_t bucketOf(std::int64_t ns)
{
    // A negative duration counts as 0.
    const std::int64_t micros = std::max<std::int64_t>(ns / 1000, 0);
    if (micros < kExactMicros) {
        return static_cast<std::size_t>(micros);
    }
    // 2000 µs is 693.49 steps above 1000 µs, so bucket 1693, which valueOf gives back as about
    // 2.00001 ms.
    const double steps = std::log(static_cast<double>(micros) / kExactMicros) / std::log(kStep);
    return std::min(kBuckets - 1,
                    static_cast<std::size_t>(kExactMicros) + static_cast<std::size_t>(steps));
}

// The middle of a bucket, in nanoseconds.
std::int64_t valueOf(std::size_t bucket)
{
    if (bucket < static_cast<std::size_t>(kExactMicros)) {
        return static_cast<std::int64_t>(bucket) * 1000 + 500;
    }
    const double steps = static_cast<double>(bucket - kExactMicros) + 0.5;
    return static_cast<std::int64_t>(kExactMicros * 1000 * std::pow(kStep, steps));
}

} // namespace

DurationPercentiles::DurationPercentiles() : m_buckets(kBuckets, 0) {}

void DurationPercentiles::add(std::int64_t ns)
{
    ++m_buckets[bucketOf(ns)];
    ++m_count;
}

void DurationPercentiles::clear()
{
    std::fill(m_buckets.begin(), m_buckets.end(), 0);
    m_count = 0;
}

std::optional<std::int64_t> DurationPercentiles::quantile(double q) const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    // The rank sought: the median of 5 is the 3rd. At least 1, or q = 0 would stop at an empty
    // first bucket.
    const auto wanted = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(m_count))));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < m_buckets.size(); ++i) {
        seen += m_buckets[i];
        if (seen >= wanted) {
            return valueOf(i);
        }
    }
    // Reached when q above 1 asks for a rank beyond the count.
    return valueOf(m_buckets.size() - 1);
}

} // namespace util

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace util {

// The percentiles of durations (reply times, say) of a whole session in a
// fixed amount of memory: microseconds exactly below 1 ms, above it in
// buckets 0.1 % wide, so a percentile is within 0.1 % of the true one however
// long the session runs.
class DurationPercentiles
{
public:
    DurationPercentiles();

    void add(std::int64_t ns);
    void clear();
    std::uint64_t count() const { return m_count; }
    // The q-th quantile (0 < q <= 1) in nanoseconds: the smallest time that
    // at least q of all durations added were at most. Empty when none was added.
    std::optional<std::int64_t> quantile(double q) const;

private:
    std::vector<std::uint32_t> m_buckets;
    std::uint64_t m_count = 0;
};

} // namespace util

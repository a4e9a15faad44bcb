/*
 * Feeds known durations in nanoseconds to util::DurationPercentiles and checks the quantiles it
 * reports, first over whole milliseconds and then below one. An empty collection must report no
 * quantile at all.
 */
#include "util/DurationPercentiles.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t ms = 1'000'000;

TEST(DurationPercentiles, WithinATenthOfAPercent)
{
    util::DurationPercentiles times;
    EXPECT_FALSE(times.quantile(0.5));
    for (int i = 1; i <= 1000; ++i) {
        times.add(std::int64_t{i} * ms);
    }
    // The allowance is a thousandth of the expected value: 0.5 ms at 500 ms, 0.99 ms at 990 ms.
    EXPECT_NEAR(static_cast<double>(*times.quantile(0.5)), 500.0 * ms, 0.5 * ms);
    EXPECT_NEAR(static_cast<double>(*times.quantile(0.99)), 990.0 * ms, 0.99 * ms);
    EXPECT_NEAR(static_cast<double>(*times.quantile(1.0)), 1000.0 * ms, 1.0 * ms);

    // Below a millisecond, to the microsecond.
    util::DurationPercentiles fast;
    for (std::int64_t us : {180, 200, 390}) {
        fast.add(us * 1000);
    }
    EXPECT_NEAR(static_cast<double>(*fast.quantile(0.5)), 200'000.0, 1000.0);
    EXPECT_EQ(fast.count(), 3U);
}

} // namespace

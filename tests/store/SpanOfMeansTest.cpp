/*
 * Checks that a direction summary put together from ten-minute means agrees with one computed from
 * the readings themselves. The helpers feed made-up readings through TenMinuteMeans, whose closed
 * intervals then go to summarizeMeans(). One test compares both ways over an hour, one shows where
 * the arc may come out wider, and one covers spans without any direction.
 */
#include "store/SpanOfMeans.h"
#include "store/TenMinuteMeans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// 2026-03-01T10:00:00.000Z.
constexpr std::int64_t kTen = 1772359200000;

struct Recorded
{
    std::vector<store::TenMinuteMean> means;
    std::vector<double> degrees; // every in-range reading
    std::size_t outOfRange = 0;
};

// Readings of one station every 7 s for an hour, wandering across north and
// back, every 40th out of range: the means of the six intervals.
Recorded anHour()
{
    Recorded out;
    store::TenMinuteMeans sums;
    // 514 readings, the last at 3591 s and so inside the sixth interval; 12 of them (i = 39, 79
    // ... 479) are out of range.
    for (int i = 0; i < 3600 / 7; ++i) {
        readings::Reading r;
        r.wallMs = kTen + i * 7000LL;
        r.station = 4;
        // The i % 11 term makes the direction jump back and forth over north: i = 10 gives 3400 +
        // 30 + 170 = 3600, which wraps to 0, and i = 11 gives 3433 again.
        const int tenths = (3400 + i * 3 + (i % 11) * 17) % 3600;
        r.raw = i % 40 == 39 ? 0xFFFF : static_cast<std::uint16_t>(tenths);
        if (r.inRange()) {
            out.degrees.push_back(r.degrees());
        } else {
            ++out.outOfRange;
        }
        sums.add(r, out.means);
    }
    // No later reading comes to end the sixth interval, so the clock has to.
    sums.closeEndedBy(kTen + 3600'000, out.means);
    return out;
}

TEST(SpanOfMeans, GivesTheSpansDirectionAsItsReadingsDo)
{
    const Recorded hour = anHour();
    ASSERT_EQ(hour.means.size(), 6u);
    const store::SpanOfMeans span = store::summarizeMeans(hour.means);
    const readings::DirectionSummary readings = readings::summarize(hour.degrees);
    EXPECT_EQ(span.intervals, 6u);
    EXPECT_EQ(span.directions.count, readings.count);
    EXPECT_EQ(span.outOfRange, hour.outOfRange);
    ASSERT_TRUE(span.directions.mean && readings.mean);
    // A plain difference would be near 360 if the two means fell on either side of north.
    EXPECT_LT(std::abs(readings::signedDifference(*span.directions.mean, *readings.mean)), 1e-6);
    EXPECT_NEAR(*span.directions.sigma, *readings.sigma, 1e-6);
    ASSERT_TRUE(span.directions.arc && readings.arc);
    EXPECT_NEAR(span.directions.arc->from, readings.arc->from, 1e-9);
    EXPECT_NEAR(span.directions.arc->to, readings.arc->to, 1e-9);
}

// Makes one interval's mean from readings a second apart. `start` has to be the start of an
// interval and `tenths` may hold at most 600 values, or the readings run into the next one. With
// no values nothing closes and at() throws.
store::TenMinuteMean meanOf(std::int64_t start, std::vector<std::uint16_t> tenths)
{
    store::TenMinuteMeans sums;
    std::vector<store::TenMinuteMean> closed;
    for (std::size_t i = 0; i < tenths.size(); ++i) {
        readings::Reading r;
        r.wallMs = start + static_cast<std::int64_t>(i) * 1000;
        r.raw = tenths[i];
        sums.add(r, closed);
    }
    sums.closeEndedBy(start + store::kIntervalMs, closed);
    return closed.at(0);
}

TEST(SpanOfMeans, AnArcIsNeverNarrowerThanTheReadingsOwn)
{
    // The readings 0, 180 and 270 lie within 180 to 0, but the first
    // interval's arc, 0 to 180, covers what lies between its readings.
    const std::vector<store::TenMinuteMean> means = {meanOf(kTen, {0, 1800}),
                                                     meanOf(kTen + store::kIntervalMs, {2700})};
    const store::SpanOfMeans span = store::summarizeMeans(means);
    ASSERT_TRUE(span.directions.arc);
    EXPECT_DOUBLE_EQ(span.directions.arc->from, 0.0);
    EXPECT_DOUBLE_EQ(span.directions.arc->to, 270.0);
    // The readings alone would give a width of 180. With 0 to 180 taken as covered, the gaps left
    // are 180 to 270 and 270 to 360, 90 each, so 270 is the narrowest arc possible.
    EXPECT_DOUBLE_EQ(span.directions.arc->width, 270.0);
    EXPECT_EQ(span.directions.count, 3u);
}

TEST(SpanOfMeans, NoReadingsNoDirection)
{
    store::TenMinuteMean empty;
    empty.outOfRange = 5;
    const std::vector<store::TenMinuteMean> means = {empty};
    const store::SpanOfMeans span = store::summarizeMeans(means);
    EXPECT_EQ(span.directions.count, 0u);
    EXPECT_FALSE(span.directions.mean);
    EXPECT_FALSE(span.directions.arc);
    // Out-of-range readings are still added up when no interval has a direction.
    EXPECT_EQ(span.outOfRange, 5u);
    EXPECT_EQ(store::summarizeMeans({}).intervals, 0u);
}

} // namespace

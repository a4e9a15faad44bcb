/*
 * Checks how readings are gathered into ten-minute intervals and when those close. Each test
 * passes readings to add() and collects what closes in a vector; an interval closes through a
 * reading of a later one or through closeEndedBy(). Once closed, an interval never opens again,
 * whatever time a later reading bears. The parameterized cases compare the mean, sigma and arc
 * with figures computed elsewhere.
 */
#include "store/TenMinuteMeans.h"

#include "readings/CircularStats.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 2026-03-01T10:00:00.000Z.
constexpr std::int64_t kTen = 1772359200000;
constexpr std::int64_t kMinute = 60'000;

// `raw` is in tenths of a degree; both clocks get the same time, so a test has one time to think
// of.
readings::Reading at(std::int64_t wallMs, std::uint8_t station, std::uint16_t raw)
{
    readings::Reading r;
    r.wallMs = wallMs;
    r.monoMs = wallMs;
    r.station = station;
    r.raw = raw;
    return r;
}

TEST(IntervalStart, AlignsToTheTensOfUtc)
{
    struct Case
    {
        std::int64_t ms;
        std::int64_t start;
    };
    // The start is rounded down, not toward zero: -1 belongs to the interval from -600,000. An
    // interval's last millisecond is 599,999, and 600,000 already starts the next.
    const Case cases[] = {
        {0, 0},
        {599'999, 0},
        {600'000, 600'000},
        {-1, -600'000},
        {kTen + 9 * kMinute + 59'999, kTen},
        {kTen + 10 * kMinute, kTen + 10 * kMinute},
        {1798708708123, 1798708200000}, // 09:18:28.123 in 09:10
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::intervalStart(c.ms), c.start) << c.ms;
    }
}

TEST(TenMinuteMeans, AReadingOfALaterIntervalClosesEveryStation)
{
    store::TenMinuteMeans means;
    std::vector<store::TenMinuteMean> closed;
    means.add(at(kTen + 5000, 7, 100), closed);
    means.add(at(kTen + 9 * kMinute + 59'999, 2, 200), closed);
    means.add(at(kTen + 9 * kMinute + 59'999, 7, 0xFFFF), closed);
    EXPECT_TRUE(closed.empty());
    ASSERT_EQ(means.open().size(), 2u);

    // Station 7's reading closes station 2's interval too, although station 2 has sent nothing
    // new.
    means.add(at(kTen + 10 * kMinute, 7, 300), closed);
    ASSERT_EQ(closed.size(), 2u);
    // Closed means come out by station number, not by arrival: station 7 was heard first, yet 2
    // leads.
    EXPECT_EQ(closed[0].station, 2);
    EXPECT_EQ(closed[0].startMs, kTen);
    EXPECT_EQ(closed[0].count, 1u);
    EXPECT_EQ(closed[1].station, 7);
    EXPECT_EQ(closed[1].count, 1u);
    EXPECT_EQ(closed[1].outOfRange, 1u);
    ASSERT_EQ(means.open().size(), 1u);
    EXPECT_EQ(means.open()[0].startMs, kTen + 10 * kMinute);
    EXPECT_EQ(means.open()[0].count, 1u);
}

TEST(TenMinuteMeans, TheClockClosesAnIntervalAtItsEnd)
{
    store::TenMinuteMeans means;
    std::vector<store::TenMinuteMean> closed;
    means.add(at(kTen + kMinute, 1, 100), closed);
    // The end is exclusive: a millisecond before it the interval must stay open.
    means.closeEndedBy(kTen + 10 * kMinute - 1, closed);
    EXPECT_TRUE(closed.empty());
    means.closeEndedBy(kTen + 10 * kMinute, closed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_FALSE(means.openStart());

    // A reply of that interval taken after it closed counts in the next one.
    closed.clear();
    means.add(at(kTen + 9 * kMinute, 1, 100), closed);
    EXPECT_TRUE(closed.empty());
    // The reading's own time is 10:09, but its interval is closed, so it is counted in the one
    // from 10:10.
    EXPECT_EQ(means.openStart(), kTen + 10 * kMinute);
}

TEST(TenMinuteMeans, NothingBeforeWhatIsClosedOpensAgain)
{
    store::TenMinuteMeans means;
    std::vector<store::TenMinuteMean> closed;
    // Sets the limit without any reading having been added, so the rule can't depend on an
    // interval this object closed itself.
    means.closedUpTo(kTen + 10 * kMinute);
    means.add(at(kTen + 2 * kMinute, 4, 100), closed); // the clock was set back
    EXPECT_EQ(means.openStart(), kTen + 10 * kMinute);
}

// `mean` and `sigma` are either both set or both empty; the arc is set in every case, since
// readings that cancel out still have one.
struct CircularCase
{
    const char* name;
    std::vector<double> degrees;
    // Python's figures (math.atan2 over the mean unit vector, Yamartino's
    // formula), as the circular statistics' own tests have them.
    std::optional<double> mean;
    std::optional<double> sigma;
    std::optional<double> arcFrom;
    std::optional<double> arcTo;
};

// Without this GoogleTest would print a failing case as raw bytes.
void PrintTo(const CircularCase& c, std::ostream* os)
{
    *os << c.name;
}

class IntervalSummary : public ::testing::TestWithParam<CircularCase>
{
};

TEST_P(IntervalSummary, MatchesIndependentFigures)
{
    const CircularCase& c = GetParam();
    store::TenMinuteMeans means;
    std::vector<store::TenMinuteMean> closed;
    std::int64_t t = kTen;
    for (double d : c.degrees) {
        // Rounded, not truncated: a product just below a whole tenth would otherwise lose that
        // tenth.
        means.add(at(t += 1000, 9, static_cast<std::uint16_t>(std::lround(d * 10))), closed);
    }
    // An out-of-range reading in each case shows that it is counted apart and leaves the figures
    // alone.
    means.add(at(t, 9, 0xFFFF), closed);
    means.closeEndedBy(kTen + 10 * kMinute, closed);
    ASSERT_EQ(closed.size(), 1u);
    const store::TenMinuteMean& m = closed[0];
    EXPECT_EQ(m.count, c.degrees.size());
    EXPECT_EQ(m.outOfRange, 1u);
    // Has to stop the test on a mismatch, since both optionals are dereferenced below.
    ASSERT_EQ(m.mean.has_value(), c.mean.has_value());
    // The sums are kept in fixed point (exact over any number of readings),
    // good to some 1e-9 of a degree: far below the sensor's tenth.
    if (c.mean) {
        // Across north a computed mean may be just under 360 where 0 is expected; the signed
        // difference sees the two as close.
        EXPECT_LT(std::abs(readings::signedDifference(*m.mean, *c.mean)), 1e-6) << *m.mean;
        EXPECT_NEAR(*m.sigma, *c.sigma, 1e-6);
    }
    ASSERT_TRUE(m.arc);
    EXPECT_NEAR(m.arc->from, *c.arcFrom, 1e-9);
    EXPECT_NEAR(m.arc->to, *c.arcTo, 1e-9);
}

// The case names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntervalSummary,
    ::testing::Values(
        CircularCase{"AcrossNorth", {350, 10}, 0.0, 10.008100326328327, 350.0, 10.0},
        CircularCase{"TightAtNorth", {358, 359, 0, 1, 2}, 0.0, 1.4141917202568204, 358.0, 2.0},
        CircularCase{"ThreeAcrossNorth", {355, 5, 15}, 5.0, 8.165117191206726, 355.0, 15.0},
        CircularCase{"AllEqual", {123.4, 123.4, 123.4}, 123.4, 0.0, 123.4, 123.4},
        CircularCase{"Spread", {10, 20, 30, 40}, 25.0, 11.181510560103872, 10.0, 40.0},
        CircularCase{"Cancelling", {90, 270}, std::nullopt, std::nullopt, 90.0, 270.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TenMinuteMeans, OnlyOutOfRangeReadingsHaveNoDirection)
{
    store::TenMinuteMeans means;
    std::vector<store::TenMinuteMean> closed;
    // 3600 tenths, a full 360.0 degrees, is the first raw value out of range; north is 0.
    means.add(at(kTen, 3, 3600), closed);
    means.add(at(kTen + 1, 3, 0xFFFF), closed);
    means.closeEndedBy(kTen + 10 * kMinute, closed);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].count, 0u);
    EXPECT_EQ(closed[0].outOfRange, 2u);
    EXPECT_FALSE(closed[0].mean);
    EXPECT_FALSE(closed[0].arc);
}

} // namespace

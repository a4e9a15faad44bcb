/*
 * Checks statistics that are kept up to date as readings come and go. DirectionHistogram takes
 * whole tenths of a degree and is compared with figures computed apart. SpanTracker follows a
 * ReadingsLog, keeps the directions of its last span and counts out-of-range readings separately.
 * After each reading it is held against summarize() over a plain list, so a change that shifts the
 * figures of only one of the two shows up here.
 */
#include "readings/DirectionHistogram.h"
#include "readings/SpanTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using readings::DirectionHistogram;

// Measured along the circle, so a mean just under 360 counts as close to an expected 0.
double circularDistance(double a, double b)
{
    return std::abs(readings::signedDifference(a, b));
}

struct HistogramCase
{
    const char* name;
    // Tenths of a degree, so 3599 is 359.9 and the next step is 0 again.
    std::vector<std::uint16_t> tenths;
    // From Python's math.atan2 over the mean unit vector and Yamartino's
    // published formula, computed apart from this code.
    std::optional<double> mean;
    std::optional<double> sigma;
    // Not optional, unlike the mean: the sets here all hold readings, so an arc exists even where
    // they cancel out.
    double arcFrom;
    double arcTo;
    double arcWidth;
};

class HistogramFigures : public ::testing::TestWithParam<HistogramCase>
{
};

TEST_P(HistogramFigures, MatchIndependentFigures)
{
    const HistogramCase& c = GetParam();
    DirectionHistogram h;
    // Readings that came and went leave nothing behind.
    for (std::uint16_t t : {900, 2700, 1}) {
        h.add(t);
    }
    for (std::uint16_t t : c.tenths) {
        h.add(t);
    }
    // Some sets hold these values too: in "Opposite" 900 and 2700 are each in twice by now, and
    // removing must take one of the two and leave the other.
    for (std::uint16_t t : {900, 2700, 1}) {
        h.remove(t);
    }
    const auto s = h.summary();
    EXPECT_EQ(s.count, c.tenths.size());
    ASSERT_EQ(s.mean.has_value(), c.mean.has_value());
    if (c.mean) {
        EXPECT_LT(circularDistance(*s.mean, *c.mean), 1e-9) << *s.mean;
        // Looser than the mean, because Yamartino's formula takes the root of a difference close
        // to zero when the spread is small: a rounding error of 1e-16 under the root becomes 1e-8.
        EXPECT_NEAR(*s.sigma, *c.sigma, 1e-6);
    } else {
        EXPECT_FALSE(s.sigma);
    }
    ASSERT_TRUE(s.arc);
    // The arc's ends are readings of the set, so they match almost exactly. The width is a
    // difference, such as 359.9 to 0.2 giving 0.3, and picks up rounding.
    EXPECT_DOUBLE_EQ(s.arc->from, c.arcFrom);
    EXPECT_DOUBLE_EQ(s.arc->to, c.arcTo);
    EXPECT_NEAR(s.arc->width, c.arcWidth, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, HistogramFigures,
    ::testing::Values(
        HistogramCase{"AcrossNorth", {3500, 100}, 0.0, 10.008100326328327, 350, 10, 20},
        HistogramCase{"Opposite", {900, 2700}, std::nullopt, std::nullopt, 90, 270, 180},
        HistogramCase{"TightClusterAtNorth",
                      {3599, 1, 2},
                      0.06666670427381974,
                      0.12472190077727599,
                      359.9,
                      0.2,
                      0.3},
        HistogramCase{
            "UniformSpread", {0, 900, 1800, 2700}, std::nullopt, std::nullopt, 0, 270, 270},
        HistogramCase{"OneReading", {1234}, 123.4, 0.0, 123.4, 123.4, 0},
        HistogramCase{"ThreeAcrossNorth", {3550, 50, 150}, 5.0, 8.165117191206726, 355, 15, 20},
        HistogramCase{"South",
                      {1805, 1795, 1810, 1789},
                      179.97500162315126,
                      0.8227216812827952,
                      178.9,
                      181.0,
                      2.1},
        HistogramCase{"Repeated", {100, 100, 100}, 10.0, 0.0, 10, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DirectionHistogram, EmptyHasNoFigures)
{
    DirectionHistogram h;
    h.add(5);
    h.remove(5);
    h.remove(7); // never added: ignored
    EXPECT_EQ(h.count(), 0U);
    EXPECT_FALSE(h.mean());
    EXPECT_FALSE(h.arc());
}

readings::Reading readingAt(std::int64_t monoMs, std::uint16_t raw)
{
    readings::Reading r;
    r.monoMs = monoMs;
    r.wallMs = monoMs;
    r.raw = raw;
    return r;
}

// A span sliding over a log holds exactly the readings of the last span:
// compared after every reading with summarize() over those readings.
TEST(SpanTracker, HoldsExactlyTheReadingsOfTheSpan)
{
    readings::ReadingsLog log;
    readings::SpanTracker span(1000, 10);
    std::vector<std::pair<std::int64_t, std::uint16_t>> all;
    // A fixed start gives the same readings on each run, so a failure reported with its index can
    // be repeated.
    std::uint32_t state = 7;
    for (int i = 0; i < 400; ++i) {
        // The high bits pick 0 to 199, so the raw values below run from 3500 to 3699 and fold to
        // 350.0 up to 9.9 degrees.
        state = state * 1103515245U + 12345U;
        // At 37 ms apart, up to 28 readings fit in the span of 1000 ms. After i = 200 time jumps
        // by more than a whole span, so the tracker must drop its earlier readings in one step.
        const std::int64_t t = i * 37 + (i > 200 ? 3000 : 0); // and a pause
        // Around north, with an out-of-range reading now and then.
        auto raw = static_cast<std::uint16_t>((3500 + (state >> 16) % 200) % 3600);
        // True for i = 0 as well, so the first comparison is of a span with one reading but no
        // direction, where neither side may have a mean.
        if (i % 23 == 0) {
            raw = 0xFFFF;
        }
        log.append(readingAt(t, raw));
        all.emplace_back(t, raw);
        span.follow(log);

        std::vector<double> inSpan;
        std::size_t outOfRange = 0;
        for (const auto& [time, value] : all) {
            // The old end is left out: at t = 1000 a reading at 0 has gone and one at 1 is still
            // in.
            if (time > t - 1000) {
                if (value <= readings::kMaxTenths) {
                    inSpan.push_back(value / 10.0);
                } else {
                    ++outOfRange;
                }
            }
        }
        const auto expected = readings::summarize(inSpan);
        const auto got = span.directions().summary();
        ASSERT_EQ(got.count, expected.count) << i;
        ASSERT_EQ(span.outOfRange(), outOfRange) << i;
        ASSERT_EQ(got.mean.has_value(), expected.mean.has_value()) << i;
        if (expected.mean) {
            EXPECT_LT(circularDistance(*got.mean, *expected.mean), 1e-9) << i;
            EXPECT_NEAR(*got.sigma, *expected.sigma, 1e-6) << i;
            EXPECT_NEAR(got.arc->from, expected.arc->from, 1e-9) << i;
            EXPECT_NEAR(got.arc->width, expected.arc->width, 1e-9) << i;
        }
    }
    // Starting afresh on the same log gives the same span.
    readings::SpanTracker fresh(1000, 10);
    // reset() takes the whole log at once, while the other tracker followed it reading by reading;
    // both must begin at the same reading and hold as many directions.
    fresh.reset(log);
    EXPECT_EQ(fresh.firstSeq(), span.firstSeq());
    EXPECT_EQ(fresh.directions().count(), span.directions().count());
}

} // namespace

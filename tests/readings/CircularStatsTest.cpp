/*
 * Checks the mean, sigma and covering arc of directions in degrees, where 359 and 1 are two
 * degrees apart and a plain average would mislead. A table feeds whole sets to summarize(); its
 * comparison of means relies on signedDifference(), which has a test of its own. The last test
 * holds the running sums of DirectionSums against summarize(), so taking readings out must agree
 * with computing afresh.
 */
#include "readings/CircularStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

struct SummaryCase
{
    const char* name;
    std::vector<double> degrees;
    // Expected values from Python's math.atan2 over the mean unit vector and
    // Yamartino's formula, asin(e) * (1 + (2 / sqrt(3) - 1) * e^3) with
    // e = sqrt(1 - (mean sin^2 + mean cos^2)).
    std::optional<double> mean;
    // Empty exactly when the mean is: with no readings, or with readings that cancel out, there is
    // no direction to spread around.
    std::optional<double> sigma;
    // An arc needs readings but no mean: 90 and 270 cancel, yet give an arc from 90 to 270. Across
    // north it starts at the larger number, as in 350 to 10, 20 wide.
    std::optional<double> arcFrom;
    std::optional<double> arcTo;
    double arcWidth;
};

double circularDistance(double a, double b)
{
    return std::abs(readings::signedDifference(a, b));
}

class DirectionSummaryTest : public ::testing::TestWithParam<SummaryCase>
{
};

TEST_P(DirectionSummaryTest, MatchesIndependentFigures)
{
    const SummaryCase& c = GetParam();
    const readings::DirectionSummary s = readings::summarize(c.degrees);
    EXPECT_EQ(s.count, c.degrees.size());
    ASSERT_EQ(s.mean.has_value(), c.mean.has_value());
    if (c.mean) {
        EXPECT_LT(circularDistance(*s.mean, *c.mean), 1e-9) << *s.mean;
        // Closeness on the circle would let 360.0 pass for 0.0, so the range is checked apart.
        EXPECT_GE(*s.mean, 0.0);
        EXPECT_LT(*s.mean, 360.0);
        ASSERT_TRUE(s.sigma);
        EXPECT_NEAR(*s.sigma, *c.sigma, 1e-9);
    } else {
        EXPECT_FALSE(s.sigma);
    }
    ASSERT_EQ(s.arc.has_value(), c.arcFrom.has_value());
    if (c.arcFrom) {
        EXPECT_NEAR(s.arc->from, *c.arcFrom, 1e-9);
        EXPECT_NEAR(s.arc->to, *c.arcTo, 1e-9);
        EXPECT_NEAR(s.arc->width, c.arcWidth, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DirectionSummaryTest,
    ::testing::Values(
        SummaryCase{"AcrossNorth", {350, 10}, 0.0, 10.008100326328327, 350.0, 10.0, 20.0},
        SummaryCase{"Opposite", {90, 270}, std::nullopt, std::nullopt, 90.0, 270.0, 180.0},
        SummaryCase{
            "TightClusterAtNorth", {358, 359, 0, 1, 2}, 0.0, 1.4141917202568204, 358.0, 2.0, 4.0},
        SummaryCase{
            "UniformSpread", {0, 90, 180, 270}, std::nullopt, std::nullopt, 0.0, 270.0, 270.0},
        SummaryCase{"OneReading", {123.4}, 123.4, 0.0, 123.4, 123.4, 0.0},
        SummaryCase{"EastOfNorth", {10, 20, 30, 40}, 25.0, 11.181510560103872, 10.0, 40.0, 30.0},
        SummaryCase{"ThreeAcrossNorth", {355, 5, 15}, 5.0, 8.165117191206726, 355.0, 15.0, 20.0},
        SummaryCase{"None", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DifferenceCase
{
    double a;
    double b;
    double turn;
};

TEST(SignedDifference, FoldsIntoHalfTurns)
{
    // A half turn comes out negative from either side: 180 - 0 and 0 - 180 both give -180. In 725
    // - 0 two full turns drop out and leave 5.
    const DifferenceCase cases[] = {
        {359, 1, -2},   {1, 359, 2}, {90, 0, 90},    {0, 90, -90},    {180, 0, -180},
        {0, 180, -180}, {725, 0, 5}, {-10, 10, -20}, {10.5, 10.5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(readings::signedDifference(c.a, c.b), c.turn) << c.a << " - " << c.b;
    }
}

TEST(DirectionSums, RemovingReadingsLeavesTheSameAsNeverAddingThem)
{
    readings::DirectionSums sliding;
    for (double d : {170.0, 350.0, 10.0, 20.0}) {
        sliding.add(d);
    }
    // 170 lies opposite 350 and cancels it while both are in, so an incomplete removal would shift
    // the mean.
    sliding.remove(170.0);
    const auto direct = readings::summarize(std::vector<double>{350, 10, 20});
    ASSERT_TRUE(sliding.mean());
    EXPECT_NEAR(*sliding.mean(), *direct.mean, 1e-9);
    EXPECT_NEAR(*sliding.sigma(), *direct.sigma, 1e-9);
    for (double d : {350.0, 10.0, 20.0}) {
        sliding.remove(d);
    }
    EXPECT_EQ(sliding.count(), 0);
    // Rounding may leave a trace in sums that were added to and subtracted from; with no readings
    // left it must not pass for a direction.
    EXPECT_FALSE(sliding.mean());
}

} // namespace

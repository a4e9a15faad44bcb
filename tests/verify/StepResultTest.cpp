/*
 * Checks the arithmetic from raw readings to a verdict in two stages. measureStep turns the
 * readings of one step into a mean, a signed error, a scatter and a step verdict; summarize turns
 * the step results into hysteresis per point, the largest figures and the verdict of the run. The
 * tests of the first stage build readings with raws. Those of the second make up their results
 * with stepWithError, so they do not depend on measureStep.
 */
#include "verify/StepResult.h"
#include "verify/RunSummary.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using verify::StepVerdict;
using verify::Turn;

// Raw values are tenths of a degree. The readings are spaced 100 ms apart on both clocks, so no
// two are alike even when their values are.
std::vector<readings::Reading> raws(std::initializer_list<std::uint16_t> values)
{
    std::vector<readings::Reading> out;
    std::int64_t t = 0;
    for (std::uint16_t raw : values) {
        readings::Reading r;
        r.monoMs = t;
        r.wallMs = 1'777'000'000'000 + t;
        r.raw = raw;
        out.push_back(r);
        t += 100;
    }
    return out;
}

// Mean and error are given together or not at all: without a mean direction there is nothing to
// compare with the reference.
struct Case
{
    const char* name;
    verify::Tenths reference;
    std::vector<readings::Reading> taken;
    std::optional<double> mean;
    std::optional<double> error;
    std::size_t count;
    std::size_t outOfRange;
    StepVerdict verdict;
};

TEST(StepResult, MeanAndSignedShortestErrorAcrossNorth)
{
    // Errors take the short way round: 0.8 - 359.5 = -358.7 becomes +1.3, and an exact half turn
    // comes out as -180. The tolerance itself still passes, as 33.0 - 30.0 = 3.0 does. The raw
    // values 3600 and 0xFFFF are counted as out of range and left out of the mean. Readings at 90
    // and 270 are both valid and counted, but as directions they cancel, so there is no mean.
    const Case cases[] = {
        {"359.2 at 0", 0, raws({3592, 3592, 3592}), 359.2, -0.8, 3, 0, StepVerdict::Pass},
        {"0.8 at 359.5", 3595, raws({8, 8}), 0.8, 1.3, 2, 0, StepVerdict::Pass},
        {"either side of north at 0", 0, raws({3599, 1}), 0.0, 0.0, 2, 0, StepVerdict::Pass},
        {"either side of north at 180", 1800, raws({3599, 1}), 0.0, -180.0, 2, 0,
         StepVerdict::OutOfTolerance},
        {"half a tenth", 300, raws({300, 301}), 30.05, 0.05, 2, 0, StepVerdict::Pass},
        {"on the tolerance", 300, raws({330, 330}), 33.0, 3.0, 2, 0, StepVerdict::Pass},
        {"just over it", 300, raws({330, 331}), 33.05, 3.05, 2, 0, StepVerdict::OutOfTolerance},
        {"under it the other way", 100, raws({3599, 3599}), 359.9, -10.1, 2, 0,
         StepVerdict::OutOfTolerance},
        {"out-of-range readings left out", 300, raws({300, 0xFFFF, 3600, 302}), 30.1, 0.1, 2, 2,
         StepVerdict::Pass},
        {"nothing in range", 300, raws({0xFFFF, 3600}), std::nullopt, std::nullopt, 0, 2,
         StepVerdict::NoValidReading},
        {"readings that cancel", 900, raws({900, 2700}), std::nullopt, std::nullopt, 2, 0,
         StepVerdict::NoValidReading},
    };
    for (const Case& c : cases) {
        const verify::Step step{1, c.reference, Turn::Clockwise};
        const verify::StepResult result = verify::measureStep(step, c.taken, 3.0);
        EXPECT_EQ(result.verdict, c.verdict) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
        EXPECT_EQ(result.outOfRange, c.outOfRange) << c.name;
        EXPECT_EQ(result.readings, c.taken) << c.name << ": every reading is kept";
        // Must stop the test on a mismatch, since the optionals are dereferenced next.
        ASSERT_EQ(result.mean.has_value(), c.mean.has_value()) << c.name;
        if (c.mean) {
            EXPECT_NEAR(*result.mean, *c.mean, 1e-9) << c.name;
            EXPECT_NEAR(*result.error, *c.error, 1e-9) << c.name;
        }
    }
}

TEST(StepResult, SigmaByYamartino)
{
    const verify::Step step{1, 0, Turn::Clockwise};
    // The readings lie 30 degrees from the reference and sigma is still zero: it measures scatter
    // about the mean, not the error. The comparison is exact, so rounding must not leave a trace
    // of scatter for equal readings.
    EXPECT_EQ(*verify::measureStep(step, raws({300, 300, 300}), 3).sigma, 0.0);
    // ±1° about 0: the mean vector's length is cos 1°, so e = sin 1° and
    // asin(e) is 1°, and the cube of e adds a millionth.
    EXPECT_NEAR(*verify::measureStep(step, raws({10, 3590}), 3).sigma, 1.0, 1e-9);
}

// Starts from a skipped step and fills in the measured fields only when an error is given, so
// std::nullopt leaves the step skipped. The mean follows from the reference: 900 with -1.25 gives
// 88.75. The verdict uses the tolerance passed here, not the one in the run's settings.
verify::StepResult stepWithError(std::size_t number, verify::Tenths reference, Turn turn,
                                 std::optional<double> error, double tolerance = 3.0)
{
    verify::StepResult result = verify::skippedStep({number, reference, turn});
    if (error) {
        result.error = *error;
        result.mean = reference / 10.0 + *error;
        result.count = 10;
        result.verdict =
            std::abs(*error) <= tolerance ? StepVerdict::Pass : StepVerdict::OutOfTolerance;
    }
    return result;
}

TEST(RunSummary, HysteresisLargestFiguresAndVerdict)
{
    verify::RunSettings settings;
    settings.points = {0, 900, 1800};
    using S = std::vector<verify::StepResult>;
    const auto cw = Turn::Clockwise;
    const auto ccw = Turn::CounterClockwise;

    // Three points make six steps, out clockwise and back counter-clockwise, with the turning
    // point 180 measured twice in a row.
    const S passing{stepWithError(1, 0, cw, 0.5),      stepWithError(2, 900, cw, -1.25),
                    stepWithError(3, 1800, cw, 2.0),   stepWithError(4, 1800, ccw, 1.5),
                    stepWithError(5, 900, ccw, -2.75), stepWithError(6, 0, ccw, 0.25)};
    const verify::RunSummary summary = verify::summarize(settings, passing, false);
    EXPECT_EQ(summary.plannedSteps, 6U);
    ASSERT_EQ(summary.points.size(), 3U);
    // These are indexes into the steps, not step numbers: point 0 was measured first and last, at
    // 0 and 5.
    EXPECT_EQ(summary.points[0].clockwise, 0U);
    EXPECT_EQ(summary.points[0].counterClockwise, 5U);
    // Hysteresis is the clockwise error minus the counter-clockwise one: 0.5 - 0.25 = 0.25, -1.25
    // + 2.75 = 1.5 and 2.0 - 1.5 = 0.5.
    EXPECT_NEAR(*summary.points[0].hysteresis, 0.25, 1e-9);
    EXPECT_NEAR(*summary.points[1].hysteresis, 1.5, 1e-9);
    EXPECT_NEAR(*summary.points[2].hysteresis, 0.5, 1e-9);
    // The largest error is a magnitude, here from the -2.75 of step 5.
    EXPECT_NEAR(*summary.largestError, 2.75, 1e-9);
    EXPECT_NEAR(*summary.largestHysteresis, 1.5, 1e-9);
    EXPECT_EQ(summary.verdict, verify::Verdict::Pass);
    EXPECT_EQ(verify::verdictText(summary.verdict), "合格");

    S failing = passing;
    failing[3] = stepWithError(4, 1800, ccw, 3.5);
    EXPECT_EQ(verify::summarize(settings, failing, false).verdict, verify::Verdict::Fail);
    EXPECT_EQ(verify::verdictText(verify::Verdict::Fail), "不合格");

    // A skipped point has no hysteresis and fails nothing.
    S skipping = passing;
    // Step 5 held both the largest error and half of the largest hysteresis, so without it 2.0 and
    // 0.5 are left.
    skipping[4] = verify::skippedStep({5, 900, ccw});
    const auto skipped = verify::summarize(settings, skipping, false);
    EXPECT_EQ(skipped.points[1].counterClockwise, 4U) << "where it was skipped";
    EXPECT_FALSE(skipped.points[1].hysteresis);
    EXPECT_NEAR(*skipped.largestHysteresis, 0.5, 1e-9);
    EXPECT_NEAR(*skipped.largestError, 2.0, 1e-9);
    EXPECT_EQ(skipped.verdict, verify::Verdict::Pass);

    // Nothing recorded has shown nothing.
    const S allSkipped{verify::skippedStep({1, 0, cw})};
    const auto none = verify::summarize(settings, allSkipped, false);
    EXPECT_EQ(none.verdict, verify::Verdict::Fail);
    // Left empty, because a zero would read as a perfect result.
    EXPECT_FALSE(none.largestError);
    EXPECT_FALSE(none.largestHysteresis);

    // Readings all out of range fail their step.
    S empty = passing;
    empty[2] = stepWithError(3, 1800, cw, std::nullopt);
    // The helper leaves a step without an error as skipped, which would fail nothing, so the
    // verdict has to be set by hand.
    empty[2].verdict = StepVerdict::NoValidReading;
    EXPECT_EQ(verify::summarize(settings, empty, false).verdict, verify::Verdict::Fail);

    // Both recorded steps pass, yet the abort decides the verdict. The number of planned steps
    // comes from the settings and stays six.
    const auto aborted = verify::summarize(settings, S(passing.begin(), passing.begin() + 2), true);
    EXPECT_EQ(aborted.verdict, verify::Verdict::Aborted);
    EXPECT_EQ(verify::verdictText(aborted.verdict), "中止");
    EXPECT_EQ(aborted.steps.size(), 2U);
    EXPECT_EQ(aborted.plannedSteps, 6U);
}

TEST(RunSummary, HysteresisFoldedAtTheFarSide)
{
    verify::RunSettings settings;
    settings.points = {1800};
    // The tolerance of 180 lets both steps pass, so only the folding is at issue: 179 + 179 = 358
    // becomes -2, with its sign kept.
    const std::vector<verify::StepResult> steps{
        stepWithError(1, 1800, Turn::Clockwise, 179.0, 180),
        stepWithError(2, 1800, Turn::CounterClockwise, -179.0, 180)};
    // +179 and -179 are two degrees apart, not 358.
    EXPECT_NEAR(*verify::summarize(settings, steps, false).points[0].hysteresis, -2.0, 1e-9);
}

} // namespace

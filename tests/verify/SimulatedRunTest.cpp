// Whole runs of the procedure against the simulator's model of a vane with a
// known error profile, on a clock of the test's own: the errors, the
// hysteresis and the verdict the run finds must be the profile's.
#include "Vane.h"
#include "verify/ReferencePoints.h"
#include "verify/VerificationRun.h"

#include <gtest/gtest.h>

#include <variant>

namespace {

using namespace std::chrono_literals;

sim::VaneTurn vaneTurn(verify::Turn turn)
{
    return turn == verify::Turn::Clockwise ? sim::VaneTurn::Clockwise
                                           : sim::VaneTurn::CounterClockwise;
}

verify::RunSettings settingsFor(const char* points, double tolerance)
{
    verify::RunSettings settings;
    settings.pointsText = points;
    settings.points = std::get<std::vector<verify::Tenths>>(verify::parseReferencePoints(points));
    settings.toleranceDeg = tolerance;
    return settings;
}

// Polls the vane every 100 ms, as the window does by default, and drives the
// run the way its callers do: a turntable turns to each step's point and
// says it is there, or an operator turns it and the run records by itself.
class SimulatedRun
{
public:
    SimulatedRun(verify::RunSettings settings, sim::VaneProfile profile, double speed)
        : run(std::move(settings)), vane(profile, 200, speed)
    {
    }

    verify::RunSummary withTurntable()
    {
        while (!run.ended()) {
            const verify::Step step = *run.currentStep();
            vane.turnTo(step.referenceDeg(), vaneTurn(step.turn), now);
            // The turntable's command returns once the vane is there.
            while (now < vane.arrival()) {
                poll();
            }
            run.placed();
            run.record();
            untilStepDone();
        }
        return run.summary();
    }

    verify::RunSummary byHandWithAutoRecord()
    {
        while (!run.ended()) {
            const verify::Step step = *run.currentStep();
            if (step.turn == verify::Turn::CounterClockwise &&
                vane.lastTurn() == sim::VaneTurn::Clockwise) {
                // Onto the turning point from the other side: past it, and back.
                vane.turnTo(step.referenceDeg() + 10, sim::VaneTurn::Clockwise, now);
                while (now < vane.arrival()) {
                    poll();
                }
            }
            vane.turnTo(step.referenceDeg(), vaneTurn(step.turn), now);
            untilStepDone();
        }
        return run.summary();
    }

    verify::VerificationRun run;
    sim::Vane vane;

private:
    verify::Update poll()
    {
        readings::Reading reading;
        reading.monoMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        reading.wallMs = 1'777'000'000'000 + reading.monoMs;
        reading.station = 1;
        reading.raw = vane.reading(now, random);
        now += 100ms;
        return run.feed(reading);
    }

    void untilStepDone()
    {
        for (int i = 0; i < 1200; ++i) {
            if (poll().stepDone) {
                return;
            }
        }
        ADD_FAILURE() << "no step recorded within two minutes at step "
                      << run.currentStep()->number;
        run.abort();
    }

    sim::Vane::Clock::time_point now{};
    std::mt19937 random{42};
};

// Errors every way: an offset, the second harmonic of a magnet set off
// centre, hysteresis, and noise.
const sim::VaneProfile kProfile{.offsetDeg = 0.8,
                                .sineAmplitudeDeg = 1.2,
                                .sineHarmonic = 2,
                                .sinePhaseDeg = 30,
                                .hysteresisDeg = 0.6,
                                .noiseDeg = 0.05};

void expectTheProfilesErrors(const verify::RunSummary& summary, const sim::VaneProfile& profile)
{
    for (const verify::StepResult& step : summary.steps) {
        ASSERT_TRUE(step.error) << step.step.number;
        EXPECT_NEAR(*step.error,
                    sim::vaneError(profile, step.step.referenceDeg(), vaneTurn(step.step.turn)),
                    0.1)
            << "step " << step.step.number << " at " << step.step.referenceDeg();
        EXPECT_EQ(step.count, 10U);
        EXPECT_LT(*step.sigma, 0.15);
    }
    for (const verify::PointResult& point : summary.points) {
        ASSERT_TRUE(point.hysteresis) << point.reference;
        EXPECT_NEAR(*point.hysteresis, profile.hysteresisDeg, 0.1) << point.reference;
    }
    double largest = 0;
    for (const verify::StepResult& step : summary.steps) {
        largest = std::max(largest, std::abs(sim::vaneError(profile, step.step.referenceDeg(),
                                                            vaneTurn(step.step.turn))));
    }
    EXPECT_NEAR(*summary.largestError, largest, 0.1);
    EXPECT_NEAR(*summary.largestHysteresis, std::abs(profile.hysteresisDeg), 0.1);
}

TEST(SimulatedRun, WithATurntableEveryErrorIsTheProfiles)
{
    SimulatedRun simulated(settingsFor("0-330/30", 3.0), kProfile, 60);
    const verify::RunSummary summary = simulated.withTurntable();
    ASSERT_EQ(summary.steps.size(), 24U);
    expectTheProfilesErrors(summary, kProfile);
    // At most 0.8 + 1.2 + 0.3 = 2.3 degrees off: inside ±3.
    EXPECT_EQ(summary.verdict, verify::Verdict::Pass);
}

TEST(SimulatedRun, OutsideTheToleranceFails)
{
    sim::VaneProfile offset = kProfile;
    offset.offsetDeg = 2.0; // up to 3.5 degrees off
    SimulatedRun simulated(settingsFor("0-330/30", 3.0), offset, 0);
    const verify::RunSummary summary = simulated.withTurntable();
    expectTheProfilesErrors(summary, offset);
    EXPECT_EQ(summary.verdict, verify::Verdict::Fail);
    std::size_t failed = 0;
    for (const verify::StepResult& step : summary.steps) {
        const double expected =
            sim::vaneError(offset, step.step.referenceDeg(), vaneTurn(step.step.turn));
        if (std::abs(expected) > 3.1) {
            EXPECT_EQ(step.verdict, verify::StepVerdict::OutOfTolerance) << step.step.number;
            ++failed;
        } else if (std::abs(expected) < 2.9) {
            EXPECT_EQ(step.verdict, verify::StepVerdict::Pass) << step.step.number;
        }
    }
    EXPECT_GT(failed, 0U);
}

TEST(SimulatedRun, ByHandWithAutoRecordAcrossNorthFindsTheSame)
{
    verify::RunSettings settings = settingsFor("300-60/30", 3.0);
    settings.autoRecord = true;
    SimulatedRun simulated(settings, kProfile, 30);
    const verify::RunSummary summary = simulated.byHandWithAutoRecord();
    ASSERT_EQ(summary.steps.size(), 10U);
    EXPECT_EQ(summary.steps[2].step.reference, 0);
    expectTheProfilesErrors(summary, kProfile);
    EXPECT_EQ(summary.verdict, verify::Verdict::Pass);
}

} // namespace

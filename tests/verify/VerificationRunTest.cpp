/*
 * Plays a vane calibration against verify::VerificationRun in simulated time: a test sets the raw
 * direction, and the fixture turns it into readings 100 ms apart, so a minute of watching costs no
 * waiting. The fixture's clock and run are shared by its helpers: start() must come first, then
 * feed(), hold() or untilStepDone() move time on, while calls such as record(), skip() or
 * lineLost() act between two readings. The tests then compare phases, texts and timestamps to the
 * exact reading. The last two tests need no clock and check how unusable settings are refused.
 */
#include "verify/VerificationRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

using Phase = verify::VerificationRun::Phase;
using verify::StepVerdict;
using verify::Turn;

// Points are in tenths of a degree, so 900 is 90.0°. Settle rule and tolerance keep the defaults
// of RunSettings, and the timing tests below count on a settle span of two seconds.
verify::RunSettings settingsFor(std::vector<verify::Tenths> points, bool autoRecord = false,
                                bool bothWays = true)
{
    verify::RunSettings settings;
    settings.bothWays = bothWays;
    settings.pointsText = "test";
    settings.points = std::move(points);
    settings.samples = 10;
    settings.autoRecord = autoRecord;
    return settings;
}

// A run fed with a reading every 100 ms from a vane the test sets.
class RunFixture : public testing::Test
{
protected:
    // The run is an empty optional until this is called, so every other helper needs it first.
    void start(verify::RunSettings settings) { run.emplace(std::move(settings)); }

    verify::Update feed(std::uint16_t raw)
    {
        readings::Reading reading;
        reading.monoMs = now;
        reading.wallMs = 1'777'000'000'000 + now;
        reading.station = 1;
        reading.raw = raw;
        // The clock moves on after the reading is stamped, so between calls `now` is the time the
        // next reading will carry. Tests save it as `pressed`, `placed` or `restored` on that
        // basis.
        now += 100;
        return run->feed(reading);
    }
    // Feeds `raw` for `ms`; returns the update that ended a step, if one did.
    verify::Update hold(std::uint16_t raw, std::int64_t ms)
    {
        // One reading per 100 ms, the first at once: 3000 ms gives 30 readings whose stamps span
        // 2900 ms. When no step ends, the result is a default Update with stepDone unset.
        for (std::int64_t t = 0; t < ms; t += 100) {
            if (const auto update = feed(raw); update.stepDone) {
                return update;
            }
        }
        return {};
    }
    // Feeds `raw` until a step is done; fails after a minute of readings.
    verify::Update untilStepDone(std::uint16_t raw)
    {
        // The minute is simulated, 600 readings at most. The check is non-fatal, so a test goes on
        // after a failure here.
        const auto update = hold(raw, 60'000);
        EXPECT_TRUE(update.stepDone) << "no step ended within a minute";
        return update;
    }

    std::int64_t now = 0;
    std::optional<verify::VerificationRun> run;
};

TEST_F(RunFixture, ManualRunBothWaysTakesTheTurningPointTwice)
{
    start(settingsFor({0, 900}));
    ASSERT_EQ(run->plan().size(), 4U);
    // With both ways on, the points are walked up clockwise and then back down, so 90.0° comes
    // twice in a row, once for each turn.
    const std::pair<verify::Tenths, Turn> order[] = {
        {0, Turn::Clockwise},
        {900, Turn::Clockwise},
        {900, Turn::CounterClockwise},
        {0, Turn::CounterClockwise},
    };
    const char* instructions[] = {"请将风向标转到 0.0°（顺时针）", "请将风向标转到 90.0°（顺时针）",
                                  "请将风向标转到 90.0°（逆时针）",
                                  "请将风向标转到 0.0°（逆时针）"};
    // Raw readings on both sides of the points: 3592 is 359.2°, which must count as 0.8° below
    // 0.0° and not as 359.2° above it.
    const std::uint16_t readingsAt[] = {3592, 905, 901, 3594};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run->plan()[i].reference, order[i].first);
        EXPECT_EQ(run->plan()[i].turn, order[i].second);
        EXPECT_EQ(run->instruction(), instructions[i]);
        EXPECT_EQ(run->phase(), Phase::Watching);
        EXPECT_EQ(run->stateText(), "到位后按“记录”");
        // Long enough to settle, yet the step must not end: without automatic recording only
        // record() takes readings.
        hold(readingsAt[i], 3000);
        EXPECT_TRUE(run->live().settled);
        EXPECT_EQ(run->results().size(), static_cast<std::size_t>(i)) << "nothing without 记录";
        run->record();
        // The vane is settled already, so the ten readings follow at once and end the step. Only
        // the fourth step ends the run as well.
        const auto update = untilStepDone(readingsAt[i]);
        EXPECT_EQ(update.ended, i == 3);
    }
    EXPECT_TRUE(run->ended());
    EXPECT_EQ(run->instruction(), "校验完成");
    EXPECT_EQ(run->stateText(), "结论：合格");
    const auto summary = run->summary();
    ASSERT_EQ(summary.steps.size(), 4U);
    EXPECT_NEAR(*summary.steps[0].error, -0.8, 1e-9);
    EXPECT_NEAR(*summary.steps[1].error, 0.5, 1e-9);
    EXPECT_NEAR(*summary.steps[2].error, 0.1, 1e-9);
    EXPECT_NEAR(*summary.steps[3].error, -0.6, 1e-9);
    // Hysteresis is the clockwise error less the counterclockwise one: -0.8 - (-0.6) = -0.2 at
    // 0.0°, and 0.5 - 0.1 = 0.4 at 90.0°.
    EXPECT_NEAR(*summary.points[0].hysteresis, -0.2, 1e-9);
    EXPECT_NEAR(*summary.points[1].hysteresis, 0.4, 1e-9);
    EXPECT_EQ(summary.verdict, verify::Verdict::Pass);
    EXPECT_EQ(run->record(), verify::Update{}) << "nothing happens once ended";
    EXPECT_EQ(feed(0), verify::Update{});
}

TEST_F(RunFixture, RecordTakesTheNextReadingsOnceSettled)
{
    start(settingsFor({300}));
    // Turning: never still for two seconds.
    for (std::uint16_t raw = 200; raw < 300; raw += 5) {
        feed(raw);
    }
    EXPECT_FALSE(run->live().settled);
    run->record();
    EXPECT_EQ(run->phase(), Phase::Settling);
    EXPECT_EQ(run->stateText(), "等待稳定…");
    const std::int64_t pressed = now;
    // Nineteen readings, stamped `pressed` to `pressed` + 1800. The turn's last reading is then
    // 1900 ms old, 100 ms short of leaving the span.
    hold(301, 1900);
    EXPECT_EQ(run->phase(), Phase::Settling) << "the last reading of the turn is in the span";
    // Stamped `pressed` + 1900, this reading completes the span and moves the phase to Taking, but
    // is not itself taken; the next one is the first of the ten.
    feed(301);
    EXPECT_EQ(run->phase(), Phase::Taking);
    feed(301);
    EXPECT_EQ(run->stateText(), "正在记录 1/10");
    EXPECT_EQ(run->live().taken, 1U);
    EXPECT_EQ(run->live().wanted, 10U);
    untilStepDone(301);
    const auto& step = run->results().front();
    ASSERT_EQ(step.readings.size(), 10U);
    // Settled once the turn's last reading (at pressed - 100) left the span,
    // at pressed + 1900; the readings taken are those after it.
    EXPECT_EQ(step.readings.front().monoMs, pressed + 2000);
    EXPECT_NEAR(*step.mean, 30.1, 1e-9);
}

TEST_F(RunFixture, RecordWhenSettledAlreadyTakesTheVeryNextReadings)
{
    start(settingsFor({300}));
    hold(300, 2500);
    ASSERT_TRUE(run->live().settled);
    const std::int64_t pressed = now;
    run->record();
    EXPECT_EQ(run->phase(), Phase::Taking);
    untilStepDone(300);
    const auto& step = run->results().front();
    // With the vane settled beforehand no reading is spent on settling: the first one taken
    // carries the time of the press, and the tenth comes 900 ms later.
    EXPECT_EQ(step.readings.front().monoMs, pressed);
    EXPECT_EQ(step.readings.back().monoMs, pressed + 900);
}

TEST_F(RunFixture, SkipAndAbort)
{
    start(settingsFor({0, 900, 1800}));
    hold(0, 2500);
    // skip() ends the step by itself, with no further reading. Its result stays in the list with
    // the verdict Skipped, so the list has one entry before the next point starts.
    const auto skipped = run->skip();
    EXPECT_TRUE(skipped.stepDone);
    EXPECT_FALSE(skipped.ended);
    EXPECT_EQ(run->results().front().verdict, StepVerdict::Skipped);
    EXPECT_EQ(run->instruction(), "请将风向标转到 90.0°（顺时针）");
    EXPECT_FALSE(run->live().latest) << "a new step shows no reading of the last";

    hold(900, 2500);
    run->record();
    hold(900, 500); // half of the readings taken
    ASSERT_EQ(run->phase(), Phase::Taking);
    const auto aborted = run->abort();
    EXPECT_TRUE(aborted.ended);
    EXPECT_EQ(run->phase(), Phase::Aborted);
    EXPECT_EQ(run->instruction(), "校验已中止");
    EXPECT_EQ(run->results().size(), 1U) << "a step cut short is not recorded";
    const auto summary = run->summary();
    EXPECT_EQ(summary.verdict, verify::Verdict::Aborted);
    // Three points both ways make six steps. The summary keeps that planned number although only
    // the skipped step has a result.
    EXPECT_EQ(summary.plannedSteps, 6U);
    EXPECT_EQ(run->stateText(), "结论：中止");
}

TEST_F(RunFixture, ALineLostMidStepStartsItsReadingsAgain)
{
    start(settingsFor({300}));
    hold(300, 2500);
    run->record();
    hold(300, 500);
    ASSERT_EQ(run->live().taken, 5U);

    const auto lost = run->lineLost();
    EXPECT_TRUE(lost.live);
    EXPECT_EQ(run->stateText(), "线路中断，等待恢复…");
    EXPECT_EQ(run->phase(), Phase::Settling) << "the step waits";
    // Losing the line drops the five readings already taken; the step keeps its place in the plan
    // but has to collect ten new ones.
    EXPECT_EQ(run->live().taken, 0U);
    // Whatever still comes in while the line is down is not used.
    EXPECT_EQ(feed(1800), verify::Update{});

    const std::int64_t restored = now;
    run->lineRestored();
    EXPECT_EQ(run->phase(), Phase::Settling);
    EXPECT_FALSE(run->live().settled) << "the watch starts afresh";
    // 310 instead of 300 tells readings from after the loss apart from earlier ones. Nineteen of
    // them end at `restored` + 1800, too early to settle.
    hold(310, 1900);
    EXPECT_EQ(run->phase(), Phase::Settling) << "settling again takes the whole span";
    untilStepDone(310);

    const auto& step = run->results().front();
    ASSERT_EQ(step.readings.size(), 10U);
    for (const auto& reading : step.readings) {
        // Settling completes with the reading at `restored` + 2000, so the first one taken is
        // stamped `restored` + 2100.
        EXPECT_GT(reading.monoMs, restored + 2000) << "nothing from before the loss";
        EXPECT_EQ(reading.raw, 310);
    }
    EXPECT_NEAR(*step.error, 1.0, 1e-9);
}

TEST_F(RunFixture, ALineLostWhileWatchingForgetsTheStillnessBeforeIt)
{
    start(settingsFor({300}));
    hold(300, 3000);
    ASSERT_TRUE(run->live().settled);
    run->lineLost();
    run->lineRestored();
    // Had the earlier stillness still counted, record() would go straight to Taking, as it does
    // for a vane that is already settled.
    run->record();
    EXPECT_EQ(run->phase(), Phase::Settling);
}

TEST_F(RunFixture, PlacedStartsTheWatchAfresh)
{
    start(settingsFor({300}));
    hold(300, 3000);
    const std::int64_t placed = now;
    run->placed();
    // The vane reads the same before and after placed(), so only the restarted watch can explain
    // Settling here; the first reading taken must lie more than two seconds after the call.
    run->record();
    EXPECT_EQ(run->phase(), Phase::Settling);
    untilStepDone(300);
    EXPECT_GT(run->results().front().readings.front().monoMs, placed + 2000);
}

TEST_F(RunFixture, AutoRecordWaitsForTheVaneToBeTurnedAndSettleNearThePoint)
{
    // Automatic recording, one way only: two points give two steps, and no test code calls
    // record().
    start(settingsFor({300, 900}, true, false));
    EXPECT_EQ(run->stateText(), "到位并稳定后自动记录");
    // Standing still on the last point (here: where the vane was left) is
    // not the vane turned to this one.
    EXPECT_FALSE(hold(1800, 5000).stepDone);
    // Turned, but stopped half-way, far from the point.
    for (std::uint16_t raw = 1800; raw > 900; raw -= 100) {
        feed(raw);
    }
    EXPECT_FALSE(hold(900, 5000).stepDone) << "settled 60 degrees off the point";
    // Feeds 900 down to 400 and stops before 300, so the vane is seen turning and then comes to
    // rest on 305, half a degree off the point.
    for (std::uint16_t raw = 900; raw > 305; raw -= 100) {
        feed(raw);
    }
    const auto update = untilStepDone(305);
    EXPECT_FALSE(update.ended);
    EXPECT_NEAR(*run->results().front().error, 0.5, 1e-9);

    // The next point: the vane comes from 30.5 and settles on 90.2.
    for (std::uint16_t raw = 305; raw < 902; raw += 100) {
        feed(raw);
    }
    EXPECT_TRUE(untilStepDone(902).ended);
    EXPECT_NEAR(*run->results().back().error, 0.2, 1e-9);
}

TEST_F(RunFixture, AutoRecordAfterPlacedNeedsNoVisibleTurn)
{
    start(settingsFor({300}, true, false));
    // The vane stands on the point from the start. With no turn seen, three seconds of stillness
    // must leave the run watching.
    hold(300, 3000);
    EXPECT_EQ(run->phase(), Phase::Watching);
    run->placed(); // the turntable turned past the point and back onto it
    EXPECT_TRUE(untilStepDone(300).ended);
}

TEST(VerificationRun, RefusesSettingsItCannotRunWith)
{
    struct Case
    {
        // Spoils one field of settings that are otherwise usable, so a refusal can be traced to
        // that field.
        std::function<void(verify::RunSettings&)> change;
        const char* says;
    };
    const Case cases[] = {
        {[](auto& s) { s.points.clear(); }, "请输入参考点"},
        {[](auto& s) { s.toleranceDeg = 0; }, "允许误差须在 0.1 至 30 度之间"},
        {[](auto& s) { s.toleranceDeg = std::nan(""); }, "允许误差"},
        {[](auto& s) { s.samples = 0; }, "每点读数须在 1 至 1000 个之间"},
        {[](auto& s) { s.settle.spanMs = 50; }, "稳定时间须在 100 至 60000 ms 之间"},
        {[](auto& s) { s.settle.bandDeg = 20; }, "稳定范围须在 ±0.1 至 ±10 度之间"},
        {[](auto& s) { s.settle.minReadings = 0; }, "稳定所需读数"},
    };
    for (const Case& c : cases) {
        verify::RunSettings settings = settingsFor({0});
        c.change(settings);
        // The constructor does the refusing. Reaching the line after it means the settings were
        // accepted, which is reported without stopping the other cases.
        try {
            verify::VerificationRun run(settings);
            ADD_FAILURE() << c.says << ": not refused";
        } catch (const std::invalid_argument& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(c.says), std::string::npos)
                << refusal.what();
        }
    }
}

// A settle span too short for the poll interval would never settle: it is
// refused before the run, with the span that would do.
TEST(RunSettings, TheSettleSpanMustHoldTheReadingsTheRuleWants)
{
    const struct
    {
        std::int64_t spanMs;
        std::int64_t intervalMs;
        const char* says; // nullptr: taken
    } cases[] = {
        {2000, 100, nullptr},
        {600, 100, nullptr},
        {599, 100,
         "每 100 ms 一个读数时，稳定时间 599 ms 太短：判稳需 5 个读数（另留一个的余量），"
         "稳定时间须至少为 600 ms，或缩短轮询间隔"},
        {300, 100, "稳定时间 300 ms 太短"},
        {300, 50, nullptr},
        {2000, 1000, "须至少为 6000 ms"},
    };
    for (const auto& c : cases) {
        const verify::SettleRule rule{c.spanMs, 0.5, 5};
        const auto why = verify::pollRefusal(rule, c.intervalMs);
        if (c.says == nullptr) {
            EXPECT_FALSE(why) << c.spanMs << "/" << c.intervalMs << ": " << why.value_or("");
        } else {
            // Fatal on purpose, since the next check dereferences the optional.
            ASSERT_TRUE(why) << c.spanMs << "/" << c.intervalMs;
            EXPECT_NE(why->find(c.says), std::string::npos) << *why;
        }
    }
}

} // namespace

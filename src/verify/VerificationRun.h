#pragma once

#include "readings/ReadingsLog.h"
#include "verify/RunSettings.h"
#include "verify/RunSummary.h"
#include "verify/SettleRule.h"
#include "verify/StepResult.h"
#include "verify/Steps.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace verify {

// What an input changed, so the caller knows what to show again.
struct Update
{
    bool live = false;     // the live reading, its error, settled or not, progress
    bool stepDone = false; // a step was recorded or skipped: a new row, a new instruction
    bool ended = false;    // the run is over, finished or aborted: write the record

    bool operator==(const Update&) const = default;
};

// What the operator sees while a step goes on.
struct LiveView
{
    // The newest reading of the step, and for one in range its signed error
    // against the reference.
    std::optional<readings::Reading> latest;
    std::optional<double> error;
    bool settled = false;
    // The circular mean of the settle span, and its error.
    std::optional<double> settledMean;
    std::optional<double> settledError;
    // While readings are taken: how many of how many.
    std::size_t taken = 0;
    std::size_t wanted = 0;
};

// One verification run, as a small state machine: fed with the readings as
// they come (with their times) and with what the operator does, it says what
// to show and collects the steps. The window and the command line drive the
// same class; it never looks at a clock, a file or the line itself.
//
// A step goes: watching (the vane is being turned), then, once "记录" is
// pressed, waiting for the vane to settle (at once when it already has), then
// taking the next `samples` readings, which are the step. Only readings fed
// after the step began count towards its settling: each step starts its
// watch afresh, and so do `placed()` and the line's coming back.
//
// With `autoRecord` the run presses "记录" itself once the vane has been
// turned (a reading of the step left the settle band around the step's first
// one, or `placed()` said so) and has settled near the reference (see
// RunSettings::autoCaptureDeg). A step where the vane already stands still on
// the point, as on the turning point, waits for it to be turned or for
// "记录".
class VerificationRun
{
public:
    enum class Phase
    {
        Watching, // waiting for "记录"
        Settling, // "记录" pressed: waiting for the vane to settle
        Taking,   // settled: taking the step's readings
        Finished,
        Aborted,
    };

    // Throws std::invalid_argument with the refusal (RunSettings's refusal())
    // for settings a run cannot go with.
    explicit VerificationRun(RunSettings settings);

    // A reading of the sensor under test, in the order taken. Readings fed
    // while the line is down are not used.
    Update feed(const readings::Reading& reading);
    // The operator's actions. "记录": record the step once settled. "跳过":
    // the step is recorded as skipped. "中止": the run ends, as aborted.
    Update record();
    Update skip();
    Update abort();
    // The vane has just been set onto the step's point (a turntable's command
    // has finished): the step's watch starts afresh from the next reading,
    // and readings already being taken are taken again.
    Update placed();
    // The line to the sensor was lost: the step forgets what it gathered and
    // waits. Once it is back, the step watches afresh, and settles and takes
    // its readings again if "记录" had been pressed; nothing from before the
    // loss is mixed in.
    Update lineLost();
    Update lineRestored();

    const RunSettings& settings() const { return m_settings; }
    const std::vector<Step>& plan() const { return m_plan; }
    // The step under way; empty once the run has ended.
    std::optional<Step> currentStep() const;
    Phase phase() const { return m_phase; }
    bool ended() const { return m_phase == Phase::Finished || m_phase == Phase::Aborted; }
    bool lineDown() const { return m_lineDown; }

    // The large instruction: "请将风向标转到 30.0°（顺时针）", then "校验完成" or
    // "校验已中止".
    std::string instruction() const;
    // The line under it: "线路中断，等待恢复…", "请转动风向标，到位后按“记录”",
    // "等待稳定…", "正在记录 3/10", …
    std::string stateText() const;
    LiveView live() const;

    // The steps done so far, in order.
    const std::vector<StepResult>& results() const { return m_results; }
    RunSummary summary() const;

private:
    Update finishStep(StepResult result);
    void restartWatch();
    bool nearReference(double degrees) const;

    RunSettings m_settings;
    std::vector<Step> m_plan;
    std::size_t m_index = 0;
    Phase m_phase = Phase::Watching;
    bool m_lineDown = false;

    SettleWindow m_window;
    std::vector<readings::Reading> m_taken;
    std::optional<readings::Reading> m_latest;
    // For recording by itself: the step's first in-range direction, and
    // whether the vane has been turned since.
    std::optional<double> m_firstDirection;
    bool m_turned = false;

    std::vector<StepResult> m_results;
};

} // namespace verify

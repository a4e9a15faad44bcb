/*
 * Drives a run through its planned steps as a state machine, moved by readings and the operator's
 * commands. A step waits in Watching, passes through Settling if the vane is not yet at rest,
 * collects its readings in Taking and closes in finishStep(), which opens the next step or ends
 * the run. With automatic recording, feed() goes from Watching straight to Taking. Placing the
 * vane, losing or regaining the line and finishing a step all restart the settle watch. Calls that
 * do not apply in the current state return a default Update.
 */
#include "verify/VerificationRun.h"

#include "readings/CircularStats.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace verify {

// The window reads its rule from m_settings, not from the parameter, which has been moved from by
// then; m_settings must therefore be initialized first.
VerificationRun::VerificationRun(RunSettings settings)
    : m_settings(std::move(settings)), m_window(m_settings.settle)
{
    // Settings that get past this have at least one point, so the plan has a first step.
    if (const auto why = refusal(m_settings)) {
        throw std::invalid_argument(*why);
    }
    m_plan = planSteps(m_settings.points, m_settings.bothWays);
}

std::optional<Step> VerificationRun::currentStep() const
{
    if (ended()) {
        return std::nullopt;
    }
    return m_plan[m_index];
}

Update VerificationRun::feed(const readings::Reading& reading)
{
    if (ended() || m_lineDown) {
        return {};
    }
    m_latest = reading;
    m_window.add(reading);
    // The step's first in-range reading is the mark, and the vane counts as turned once a reading
    // lies more than the settle band from it: with 0.5 and a mark of 30.0, 30.5 is not enough but
    // 30.6 is. Without this, the way back, which starts on the same reference, would record itself
    // with the vane untouched.
    if (reading.inRange() && !m_turned) {
        if (!m_firstDirection) {
            m_firstDirection = reading.degrees();
        } else if (std::abs(readings::signedDifference(reading.degrees(), *m_firstDirection)) >
                   m_settings.settle.bandDeg) {
            m_turned = true;
        }
    }

    switch (m_phase) {
    case Phase::Watching:
        // The mean can be dereferenced because the window is never settled without one. The
        // reading that settles it is not taken; the samples start with the next.
        if (m_settings.autoRecord && m_turned && m_window.settled() &&
            nearReference(*m_window.mean())) {
            m_phase = Phase::Taking;
        }
        break;
    case Phase::Settling:
        if (m_window.settled()) {
            m_phase = Phase::Taking;
        }
        break;
    case Phase::Taking:
        // Out-of-range readings count towards the samples, so a step still ends when the sensor
        // gives nothing else.
        m_taken.push_back(reading);
        if (m_taken.size() >= m_settings.samples) {
            return finishStep(
                measureStep(m_plan[m_index], std::move(m_taken), m_settings.toleranceDeg));
        }
        break;
    case Phase::Finished:
    case Phase::Aborted:
        break;
    }
    return {true, false, false};
}

Update VerificationRun::record()
{
    // Once a recording is under way, a second press changes nothing.
    if (m_phase != Phase::Watching) {
        return {};
    }
    // The readings are those after the press: "the next N once settled".
    m_phase = m_window.settled() && !m_lineDown ? Phase::Taking : Phase::Settling;
    return {true, false, false};
}

Update VerificationRun::skip()
{
    if (ended()) {
        return {};
    }
    return finishStep(skippedStep(m_plan[m_index]));
}

Update VerificationRun::abort()
{
    if (ended()) {
        return {};
    }
    // The step in hand is dropped without a result, while those already finished stay for the
    // summary.
    m_phase = Phase::Aborted;
    m_taken.clear();
    return {true, false, true};
}

Update VerificationRun::placed()
{
    if (ended()) {
        return {};
    }
    // Tells the run that the vane has been turned, so automatic recording need not see the
    // movement in the readings. A recording in progress stays requested, but settles again and
    // collects all its samples anew.
    restartWatch();
    m_turned = true;
    if (m_phase == Phase::Taking) {
        m_phase = Phase::Settling;
    }
    return {true, false, false};
}

Update VerificationRun::lineLost()
{
    if (ended() || m_lineDown) {
        return {};
    }
    m_lineDown = true;
    // m_turned and the first direction are left alone, so a turn made before or during the break
    // still counts afterwards.
    restartWatch();
    if (m_phase == Phase::Taking) {
        m_phase = Phase::Settling;
    }
    return {true, false, false};
}

Update VerificationRun::lineRestored()
{
    if (ended() || !m_lineDown) {
        return {};
    }
    m_lineDown = false;
    restartWatch();
    return {true, false, false};
}

Update VerificationRun::finishStep(StepResult result)
{
    m_results.push_back(std::move(result));
    ++m_index;
    // This also empties m_taken, which feed() has moved from, before the next step uses it.
    restartWatch();
    m_firstDirection.reset();
    m_turned = false;
    if (m_index >= m_plan.size()) {
        m_phase = Phase::Finished;
        return {true, true, true};
    }
    m_phase = Phase::Watching;
    return {true, true, false};
}

void VerificationRun::restartWatch()
{
    m_window.clear();
    m_taken.clear();
    m_latest.reset();
}

bool VerificationRun::nearReference(double degrees) const
{
    // At a tolerance of 3 the range stays at the default 10; at 8 it grows to 16. A vane somewhat
    // out of tolerance is thus still recorded, as a failure, instead of being waited for.
    const double capture = std::max(m_settings.autoCaptureDeg, 2 * m_settings.toleranceDeg);
    return std::abs(readings::signedDifference(degrees, m_plan[m_index].referenceDeg())) <= capture;
}

std::string VerificationRun::instruction() const
{
    switch (m_phase) {
    case Phase::Finished:
        return "校验完成";
    case Phase::Aborted:
        return "校验已中止";
    default:
        return instructionFor(m_plan[m_index]);
    }
}

std::string VerificationRun::stateText() const
{
    if (ended()) {
        return "结论：" + std::string(verdictText(summary().verdict));
    }
    if (m_lineDown) {
        return "线路中断，等待恢复…";
    }
    switch (m_phase) {
    case Phase::Watching:
        return m_settings.autoRecord ? "到位并稳定后自动记录" : "到位后按“记录”";
    case Phase::Settling:
        return "等待稳定…";
    case Phase::Taking:
        return "正在记录 " + std::to_string(m_taken.size()) + "/" +
               std::to_string(m_settings.samples);
    default:
        return {};
    }
}

LiveView VerificationRun::live() const
{
    LiveView view;
    view.latest = m_latest;
    view.settled = m_window.settled();
    view.settledMean = m_window.mean();
    if (m_phase == Phase::Taking) {
        view.taken = m_taken.size();
        view.wanted = m_settings.samples;
    }
    // A finished run's index is one past the end of the plan, so this must return before the
    // reference is looked up.
    if (ended()) {
        return view;
    }
    const double reference = m_plan[m_index].referenceDeg();
    if (m_latest && m_latest->inRange()) {
        view.error = readings::signedDifference(m_latest->degrees(), reference);
    }
    if (view.settledMean) {
        view.settledError = readings::signedDifference(*view.settledMean, reference);
    }
    return view;
}

RunSummary VerificationRun::summary() const
{
    // Worked out anew from the results so far on each call, so it can be asked for in mid-run.
    return summarize(m_settings, m_results, m_phase == Phase::Aborted);
}

} // namespace verify

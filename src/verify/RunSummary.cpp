/*
 * Joins the steps done to the reference points and reaches the run's verdict. A pass over the
 * steps notes on each point where its steps are and finds the largest error. The hysteresis waits
 * for a second pass, over the points, because it needs both directions' steps to be known.
 */
#include "verify/RunSummary.h"

#include "readings/CircularStats.h"

#include <algorithm>
#include <cmath>

namespace verify {

std::string_view verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Pass:
        return "合格";
    case Verdict::Fail:
        return "不合格";
    case Verdict::Aborted:
        return "中止";
    }
    return "";
}

RunSummary summarize(const RunSettings& settings, std::vector<StepResult> steps, bool aborted)
{
    RunSummary summary;
    summary.plannedSteps = planSteps(settings.points, settings.bothWays).size();
    summary.steps = std::move(steps);

    for (Tenths point : settings.points) {
        summary.points.push_back({point, std::nullopt, std::nullopt, std::nullopt});
    }
    bool anyRecorded = false;
    bool anyFailed = false;
    for (std::size_t i = 0; i < summary.steps.size(); ++i) {
        const StepResult& step = summary.steps[i];
        for (PointResult& point : summary.points) {
            // The index is noted before skipped steps are left out below, so a skipped step still
            // shows on its point.
            if (point.reference == step.step.reference) {
                (step.step.turn == Turn::Clockwise ? point.clockwise : point.counterClockwise) = i;
            }
        }
        if (step.verdict == StepVerdict::Skipped) {
            continue;
        }
        anyRecorded = true;
        // This also catches a step without a valid reading, which fails the run though it has no
        // error to add to the largest.
        anyFailed = anyFailed || step.verdict != StepVerdict::Pass;
        if (step.error) {
            summary.largestError =
                std::max(summary.largestError.value_or(0.0), std::abs(*step.error));
        }
    }
    for (PointResult& point : summary.points) {
        if (!point.clockwise || !point.counterClockwise) {
            continue;
        }
        // A skipped step has no error, so its point gets no hysteresis. Errors of 0.80 clockwise
        // and -0.30 counter-clockwise give 1.10.
        const auto& cw = summary.steps[*point.clockwise].error;
        const auto& ccw = summary.steps[*point.counterClockwise].error;
        if (cw && ccw) {
            // Folded, so that +179 one way and -179 the other is 2 degrees apart.
            point.hysteresis = toHundredths(readings::signedDifference(*cw, *ccw));
            summary.largestHysteresis =
                std::max(summary.largestHysteresis.value_or(0.0), std::abs(*point.hysteresis));
        }
    }
    // An abort outranks the rest, even when every step recorded so far has passed.
    summary.verdict = aborted                     ? Verdict::Aborted
                      : anyRecorded && !anyFailed ? Verdict::Pass
                                                  : Verdict::Fail;
    return summary;
}

} // namespace verify

#pragma once

#include "verify/RunSettings.h"
#include "verify/StepResult.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace verify {

enum class Verdict
{
    Pass,
    Fail,
    Aborted,
};

// "合格", "不合格", "中止".
std::string_view verdictText(Verdict verdict);

// A reference point with its steps: where it was recorded or skipped each
// way (indices into RunSummary::steps) and, recorded both ways, the
// hysteresis: the clockwise error less the counter-clockwise one.
struct PointResult
{
    Tenths reference = 0;
    std::optional<std::size_t> clockwise;
    std::optional<std::size_t> counterClockwise;
    std::optional<double> hysteresis;
    bool operator==(const PointResult&) const = default;
};

struct RunSummary
{
    std::vector<StepResult> steps; // in the order they were done
    std::size_t plannedSteps = 0;
    std::vector<PointResult> points; // in the order of the settings' points
    // The largest absolute error of the steps recorded, and of the
    // hysteresis of the points; empty when there is none.
    std::optional<double> largestError;
    std::optional<double> largestHysteresis;
    Verdict verdict = Verdict::Aborted;
};

// Puts the steps done together. A run that was not aborted passes when at
// least one step was recorded and every recorded step passed: a skipped
// point is listed as skipped and neither passes nor fails the run, but a
// run with nothing recorded has shown nothing and fails. A step whose
// readings were all out of range fails.
RunSummary summarize(const RunSettings& settings, std::vector<StepResult> steps, bool aborted);

} // namespace verify

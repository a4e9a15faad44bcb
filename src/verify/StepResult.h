#pragma once

#include "readings/ReadingsLog.h"
#include "verify/Steps.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace verify {

enum class StepVerdict
{
    Pass,
    OutOfTolerance,
    NoValidReading, // every reading taken was out of range, or they cancel
    Skipped,
};

// "合格", "超差", "无有效读数", "跳过".
std::string_view stepVerdictText(StepVerdict verdict);

// One step as recorded. Derived figures are in degrees, rounded to 0.01° (a
// hundredth is finer than any mean of tenths needs), and the verdict is
// reached on the rounded error, so that a reader of the record comes to the
// same verdict from the figures written.
struct StepResult
{
    Step step;
    StepVerdict verdict = StepVerdict::Skipped;
    // Every reading taken for the step, out-of-range ones too.
    std::vector<readings::Reading> readings;
    std::size_t count = 0;      // the in-range readings the figures are of
    std::size_t outOfRange = 0; // readings left out
    std::optional<double> mean;
    // The signed shortest turn from the reference to the mean, -180 to +180:
    // 359.2 read at 0 is -0.8.
    std::optional<double> error;
    std::optional<double> sigma; // Yamartino
    bool operator==(const StepResult&) const = default;
};

// A hundredth of a degree.
double toHundredths(double degrees);

// The figures of `taken` for `step`; passes when |error| <= `toleranceDeg`.
StepResult measureStep(const Step& step, std::vector<readings::Reading> taken, double toleranceDeg);
StepResult skippedStep(const Step& step);

} // namespace verify

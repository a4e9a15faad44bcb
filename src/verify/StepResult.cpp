/*
 * Turns the readings taken for a step into its recorded figures and verdict. The error is worked
 * out from the mean as already rounded, so the figures in a record agree with one another.
 */
#include "verify/StepResult.h"

#include "readings/CircularStats.h"

#include <cmath>

namespace verify {

std::string_view stepVerdictText(StepVerdict verdict)
{
    switch (verdict) {
    case StepVerdict::Pass:
        return "合格";
    case StepVerdict::OutOfTolerance:
        return "超差";
    case StepVerdict::NoValidReading:
        return "无有效读数";
    case StepVerdict::Skipped:
        return "跳过";
    }
    return "";
}

double toHundredths(double degrees)
{
    const double rounded = std::round(degrees * 100.0) / 100.0;
    return rounded == 0.0 ? 0.0 : rounded; // never "-0.00"
}

StepResult measureStep(const Step& step, std::vector<readings::Reading> taken, double toleranceDeg)
{
    StepResult result;
    result.step = step;
    readings::DirectionSums sums;
    for (const readings::Reading& reading : taken) {
        if (reading.inRange()) {
            sums.add(reading.degrees());
            ++result.count;
        } else {
            ++result.outOfRange;
        }
    }
    result.readings = std::move(taken);
    const auto mean = sums.mean();
    // The counts and the readings are kept here, while mean, error and sigma stay empty.
    if (!mean) {
        result.verdict = StepVerdict::NoValidReading;
        return result;
    }
    // 359.996 rounds to 360.00, which is north.
    result.mean = readings::normalized(toHundredths(*mean));
    // A mean of 93.004 at reference 90 is stored as 93.00, so the error is 3.00 and passes a
    // tolerance of 3.0.
    result.error = toHundredths(readings::signedDifference(*result.mean, step.referenceDeg()));
    result.sigma = toHundredths(sums.sigma().value_or(0.0));
    // The small allowance keeps an error equal to the tolerance from failing on binary rounding.
    result.verdict = std::abs(*result.error) <= toleranceDeg + 1e-9 ? StepVerdict::Pass
                                                                    : StepVerdict::OutOfTolerance;
    return result;
}

StepResult skippedStep(const Step& step)
{
    StepResult result;
    result.step = step;
    result.verdict = StepVerdict::Skipped;
    return result;
}

} // namespace verify

/*
 * Lays out the steps of a run in the order they are done, and words directions and angles for the
 * operator, files and commands.
 */
#include "verify/Steps.h"

namespace verify {

std::vector<Step> planSteps(const std::vector<Tenths>& points, bool bothWays)
{
    std::vector<Step> steps;
    for (Tenths point : points) {
        steps.push_back({steps.size() + 1, point, Turn::Clockwise});
    }
    if (bothWays) {
        // The numbers run on: points 0, 90, 180 give steps 1 to 3 clockwise, then 180, 90, 0 as
        // steps 4 to 6.
        for (auto point = points.rbegin(); point != points.rend(); ++point) {
            steps.push_back({steps.size() + 1, *point, Turn::CounterClockwise});
        }
    }
    return steps;
}

std::string_view turnText(Turn turn)
{
    return turn == Turn::Clockwise ? "顺时针" : "逆时针";
}

std::string_view turnShortText(Turn turn)
{
    return turn == Turn::Clockwise ? "顺" : "逆";
}

std::string_view turnCode(Turn turn)
{
    return turn == Turn::Clockwise ? "cw" : "ccw";
}

std::string angleText(Tenths reference)
{
    // Integer arithmetic keeps this exact: 3599 gives "359.9" and 5 gives "0.5".
    return std::to_string(reference / 10) + "." + std::to_string(reference % 10);
}

std::string referenceText(Tenths reference)
{
    return angleText(reference) + "°";
}

std::string instructionFor(const Step& step)
{
    return "请将风向标转到 " + referenceText(step.reference) + "（" +
           std::string(turnText(step.turn)) + "）";
}

} // namespace verify

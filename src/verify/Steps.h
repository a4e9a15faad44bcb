#pragma once

#include "verify/ReferencePoints.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace verify {

// The way the vane is turned onto a reference point. Play in the bearing and
// the magnet's lag make a vane read a little differently depending on the
// side it comes from: the hysteresis.
enum class Turn
{
    Clockwise,
    CounterClockwise,
};

struct Step
{
    std::size_t number = 0; // 1 for the first
    Tenths reference = 0;
    Turn turn = Turn::Clockwise;

    double referenceDeg() const { return reference / 10.0; }
    bool operator==(const Step&) const = default;
};

// The steps of a run: clockwise through the points and, both ways, then
// counter-clockwise back through them. The last point is taken twice, once
// each way: its counter-clockwise step comes onto it from the other side
// (turn past it and back), and without that the point where the direction
// changes, where the play shows most, would have no hysteresis.
std::vector<Step> planSteps(const std::vector<Tenths>& points, bool bothWays);

// "顺时针" / "逆时针"; the table's "顺" / "逆"; "cw" / "ccw" for files and
// commands.
std::string_view turnText(Turn turn);
std::string_view turnShortText(Turn turn);
std::string_view turnCode(Turn turn);

// "30.0": a reference with one decimal, as a turntable's command gets it.
std::string angleText(Tenths reference);
// "30.0°": as it is shown.
std::string referenceText(Tenths reference);

// "请将风向标转到 30.0°（顺时针）"
std::string instructionFor(const Step& step);

} // namespace verify

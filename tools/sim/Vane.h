#pragma once

#include "VaneSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace sim {

enum class VaneTurn
{
    Clockwise,
    CounterClockwise,
};

// The error of `profile` without noise at true angle `angleDeg`, reached
// turning `turn`.
double vaneError(const VaneProfile& profile, double angleDeg, VaneTurn turn);

// A vane on a turntable: where it points at any moment, and what the sensor
// reads there. Time is passed in, so a test can run it on a clock of its own.
class Vane
{
public:
    using Clock = std::chrono::steady_clock;

    Vane(VaneProfile profile, double startDeg, double speedDegPerS = 0);

    // Starts turning to `targetDeg` at `now`, the named way; without one the
    // shorter way (clockwise for half a turn). Turning onto the angle it is
    // at already still counts as coming from that side: a turntable turns
    // past it and back.
    void turnTo(double targetDeg, std::optional<VaneTurn> turn, Clock::time_point now);

    double angle(Clock::time_point now) const; // the true angle, 0 to 360
    double target() const { return m_target; }
    VaneTurn lastTurn() const { return m_turn; }
    Clock::time_point arrival() const { return m_arrival; }
    const VaneProfile& profile() const { return m_profile; }

    // What the sensor reads at `now`, in tenths of a degree, 0 to 3599.
    std::uint16_t reading(Clock::time_point now, std::mt19937& random) const;

private:
    VaneProfile m_profile;
    double m_speed;
    double m_from;
    double m_target;
    double m_travel = 0; // signed, clockwise positive
    VaneTurn m_turn = VaneTurn::Clockwise;
    Clock::time_point m_started{};
    Clock::time_point m_arrival{};
};

} // namespace sim

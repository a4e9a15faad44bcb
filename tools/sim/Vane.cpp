/*
 * Computes the true angle from the start, signed travel and times stored by the last turn, so
 * nothing has to tick between calls. A reading adds the profile's error for the turn direction,
 * then noise, then rounds and wraps.
 */
#include "Vane.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;

double folded(double degrees)
{
    const double turn = std::fmod(degrees, 360.0);
    return turn < 0 ? turn + 360.0 : turn;
}

} // namespace

// Half the hysteresis goes to each side: offset 0.8, amplitude 1.2, harmonic 2, phase 0 and
// hysteresis 0.6 at 45 degrees give 0.8 + 1.2 + 0.3 = 2.3 clockwise and 1.7 counter-clockwise.
double vaneError(const VaneProfile& profile, double angleDeg, VaneTurn turn)
{
    const double side = turn == VaneTurn::Clockwise ? 0.5 : -0.5;
    return profile.offsetDeg +
           profile.sineAmplitudeDeg *
               std::sin((profile.sineHarmonic * angleDeg + profile.sinePhaseDeg) * kRadians) +
           side * profile.hysteresisDeg;
}

Vane::Vane(VaneProfile profile, double startDeg, double speedDegPerS)
    : m_profile(profile), m_speed(speedDegPerS), m_from(folded(startDeg)), m_target(m_from)
{
}

void Vane::turnTo(double targetDeg, std::optional<VaneTurn> turn, Clock::time_point now)
{
    // Must come before the fields change: angle() still works from the old turn, so a vane
    // redirected midway starts from where it is.
    const double from = angle(now);
    const double target = folded(targetDeg);
    const double clockwise = folded(target - from);
    if (!turn) {
        turn = clockwise <= 180.0 ? VaneTurn::Clockwise : VaneTurn::CounterClockwise;
    }
    m_from = from;
    m_target = target;
    m_turn = *turn;
    // From 350 to 10, clockwise is 20 and counter-clockwise is 20 - 360 = -340.
    m_travel = *turn == VaneTurn::Clockwise ? clockwise : clockwise - 360.0;
    if (std::abs(m_travel) >= 360.0 || clockwise == 0.0) {
        m_travel = 0;
    }
    m_started = now;
    m_arrival = now;
    if (m_speed > 0) {
        m_arrival += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::abs(m_travel) / m_speed));
    }
}

double Vane::angle(Clock::time_point now) const
{
    if (now >= m_arrival) {
        return m_target;
    }
    const double done = std::chrono::duration<double>(now - m_started).count() * m_speed;
    return folded(m_from + (m_travel < 0 ? -done : done));
}

std::uint16_t Vane::reading(Clock::time_point now, std::mt19937& random) const
{
    const double truth = angle(now);
    double read = truth + vaneError(m_profile, truth, m_turn);
    if (m_profile.noiseDeg > 0) {
        read += std::normal_distribution<double>(0.0, m_profile.noiseDeg)(random);
    }
    const long tenths = std::lround(read * 10.0);
    // A remainder keeps the sign of its dividend, hence the added turn: -3 tenths become 3597, and
    // 3600 becomes 0.
    return static_cast<std::uint16_t>(((tenths % 3600) + 3600) % 3600);
}

} // namespace sim

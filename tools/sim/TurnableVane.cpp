/*
 * Puts one mutex around a Vane and its random generator and stamps each call with the steady
 * clock, so a turn and a reading from different threads cannot mix.
 */
#include "TurnableVane.h"

namespace sim {

TurnableVane::TurnableVane(const VaneSettings& settings, std::uint32_t seed)
    : m_vane(settings.profile, settings.startDeg, settings.speedDegPerS), m_random(seed)
{
}

std::chrono::steady_clock::time_point TurnableVane::turnTo(double targetDeg,
                                                           std::optional<VaneTurn> turn)
{
    std::lock_guard lock(m_mutex);
    m_vane.turnTo(targetDeg, turn, Vane::Clock::now());
    return m_vane.arrival();
}

TurnableVane::State TurnableVane::state() const
{
    std::lock_guard lock(m_mutex);
    // One time serves both the angle and the moving flag, or the two could disagree around the
    // arrival.
    const auto now = Vane::Clock::now();
    return {m_vane.angle(now), m_vane.lastTurn(), now < m_vane.arrival()};
}

std::uint16_t TurnableVane::reading()
{
    std::lock_guard lock(m_mutex);
    return m_vane.reading(Vane::Clock::now(), m_random);
}

} // namespace sim

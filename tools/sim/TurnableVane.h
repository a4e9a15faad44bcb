#pragma once

#include "Vane.h"
#include "VaneSettings.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

namespace sim {

// The simulated sensor's vane on the steady clock, safe to turn from one
// thread (the control socket's) while another reads it (the sensor's).
class TurnableVane
{
public:
    TurnableVane(const VaneSettings& settings, std::uint32_t seed);

    // Returns when the vane will be there.
    std::chrono::steady_clock::time_point turnTo(double targetDeg, std::optional<VaneTurn> turn);

    struct State
    {
        double angleDeg;
        VaneTurn turn;
        bool moving;
    };
    State state() const;

    // What the sensor reads now, in tenths of a degree.
    std::uint16_t reading();

private:
    mutable std::mutex m_mutex;
    Vane m_vane;
    std::mt19937 m_random;
};

} // namespace sim

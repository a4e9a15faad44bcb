#pragma once

#include <string>

namespace sim {

// The errors a vane makes, so that a test knows what a verification run must
// find. At a true angle θ reached turning one way, the sensor reads
//   θ + offset + amplitude · sin(harmonic · θ + phase) ± hysteresis / 2 + noise
// with + turning clockwise and - counter-clockwise (the clockwise error less
// the counter-clockwise one is the hysteresis), and noise drawn for each
// reading from a normal distribution. Degrees throughout.
struct VaneProfile
{
    double offsetDeg = 0;
    double sineAmplitudeDeg = 0;
    int sineHarmonic = 1;
    double sinePhaseDeg = 0;
    double hysteresisDeg = 0;
    double noiseDeg = 0; // standard deviation

    bool operator==(const VaneProfile&) const = default;
};

// A vane that can be turned through a control socket (see VaneControl).
struct VaneSettings
{
    std::string control{}; // the control socket's path
    VaneProfile profile{};
    double startDeg = 0;
    // How fast it turns, like a turntable's motor; 0 turns it at once.
    double speedDegPerS = 0;

    bool operator==(const VaneSettings&) const = default;
};

} // namespace sim

/*
 * Fills the vane part of SensorOptions from the command line and supplies the help text for it.
 * isVaneOption tells which options belong here, applyVaneOption stores them one at a time, and
 * checkVaneOptions judges the combination, which can only be done once all options have been
 * applied. Both applyVaneOption and checkVaneOptions return an empty string for success and
 * otherwise the reason for refusing.
 */
#include "VaneOptions.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace sim {

namespace {

// Both limits are allowed. The whole text must be a number: "1.5x", an empty text, a leading space
// or a leading plus gives nothing. NaN needs the finite check, as it is neither below the lowest
// nor above the highest.
std::optional<double> decimal(std::string_view text, double lowest, double highest)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Keep this list in step with the branches of applyVaneOption: a name with no branch there would
// be accepted and have no effect.
bool isVaneOption(std::string_view option)
{
    return option == "--vane" || option == "--vane-angle" || option == "--vane-speed" ||
           option == "--vane-offset" || option == "--vane-sine" || option == "--vane-hysteresis" ||
           option == "--vane-noise";
}

// The refusals are worded to follow the option's name. Ask isVaneOption first, because an option
// unknown here returns success and still creates the vane settings.
std::string applyVaneOption(std::string_view option, std::string_view value, SensorOptions& sensor)
{
    // The first vane option creates the settings and later ones add to them, so the options may
    // come in any order and a repeated one replaces its earlier value. This happens even if the
    // value is then refused.
    VaneSettings& vane = sensor.vane ? *sensor.vane : sensor.vane.emplace();
    VaneProfile& profile = vane.profile;
    if (option == "--vane") {
        if (value.empty()) {
            return "needs the path of the control socket";
        }
        vane.control = std::string(value);
    } else if (option == "--vane-angle") {
        const auto angle = decimal(value, 0, 360);
        if (!angle) {
            return "must be 0 to 360 degrees";
        }
        vane.startDeg = *angle;
    } else if (option == "--vane-speed") {
        // Zero passes through to Vane, which then arrives at the moment the turn starts.
        const auto speed = decimal(value, 0, 3600);
        if (!speed) {
            return "must be 0 (at once) to 3600 degrees a second";
        }
        vane.speedDegPerS = *speed;
    } else if (option == "--vane-offset") {
        const auto offset = decimal(value, -180, 180);
        if (!offset) {
            return "must be -180 to 180 degrees";
        }
        profile.offsetDeg = *offset;
    } else if (option == "--vane-sine") {
        // AMPLITUDE,HARMONIC[,PHASE]
        std::vector<std::string_view> parts;
        // Splits at each comma and keeps empty parts: "1.2,2" gives two parts, while "1.2,2,"
        // gives a third, empty one that decimal refuses. On the last part comma is npos, so substr
        // takes all that is left.
        for (std::string_view rest = value;;) {
            const auto comma = rest.find(',');
            parts.push_back(rest.substr(0, comma));
            if (comma == rest.npos) {
                break;
            }
            rest = rest.substr(comma + 1);
        }
        const auto refused = [] {
            return std::string("must be AMPLITUDE,HARMONIC[,PHASE]: 0 to 90 degrees, a whole 1 "
                               "to 36 cycles a turn, -360 to 360 degrees");
        };
        if (parts.size() < 2 || parts.size() > 3) {
            return refused();
        }
        const auto amplitude = decimal(parts[0], 0, 90);
        const auto harmonic = decimal(parts[1], 1, 36);
        // A phase left out counts as 0, whereas one given but malformed leaves the optional empty
        // and is refused below.
        const auto phase = parts.size() == 3 ? decimal(parts[2], -360, 360) : 0.0;
        // A whole harmonic makes the error come out the same at 0 and 360 degrees; 1.5 cycles a
        // turn would make it jump at north. All three values are checked before any is stored, so
        // a refusal leaves the profile as it was.
        if (!amplitude || !harmonic || !phase || *harmonic != std::floor(*harmonic)) {
            return refused();
        }
        profile.sineAmplitudeDeg = *amplitude;
        profile.sineHarmonic = static_cast<int>(*harmonic);
        profile.sinePhaseDeg = *phase;
    } else if (option == "--vane-hysteresis") {
        // The sign matters: 0.6 shifts clockwise readings by +0.3 and counter-clockwise ones by
        // -0.3, and -0.6 swaps them.
        const auto hysteresis = decimal(value, -45, 45);
        if (!hysteresis) {
            return "must be -45 to 45 degrees";
        }
        profile.hysteresisDeg = *hysteresis;
    } else if (option == "--vane-noise") {
        const auto noise = decimal(value, 0, 10);
        if (!noise) {
            return "must be 0 to 10 degrees";
        }
        profile.noiseDeg = *noise;
    }
    return {};
}

std::string checkVaneOptions(const SensorOptions& sensor)
{
    if (!sensor.vane) {
        return {};
    }
    // Catches settings created by another vane option alone, such as --vane-speed without --vane,
    // which would leave no socket to turn the vane through.
    if (sensor.vane->control.empty()) {
        return "the --vane-... options need --vane SOCKET";
    }
    if (sensor.direction) {
        return "--direction and --vane both set the direction; give one of them";
    }
    if (!sensor.directions.empty()) {
        return "--directions and --vane both set the direction; give one of them";
    }
    return {};
}

// The ranges and defaults given here repeat the limits in applyVaneOption and the defaults of the
// settings, so change them together. The raw string begins with a line break, which puts an empty
// line before the text.
std::string vaneUsageText()
{
    return R"(
A vane you can turn (for verification runs):
  --vane SOCKET       the direction comes from a vane on a turntable, set
                      through a local socket at SOCKET (made on start,
                      removed on exit) that takes one command a line:
                        set ANGLE [cw|ccw]  turn to ANGLE degrees the named
                                            way (the shorter without);
                                            answered "ok ANGLE cw|ccw" once
                                            there
                        get                 answered "angle ANGLE cw|ccw
                                            moving|still"
  --vane-angle DEG    where the vane starts (default 0)
  --vane-speed DEG/S  how fast it turns (default 0: at once)
  The sensor reads, at a true angle A reached turning cw or ccw:
    A + OFFSET + AMP * sin(HARMONIC * A + PHASE) +/- HYST / 2 + noise
  (+ clockwise, - counter-clockwise: HYST is the clockwise error less the
  counter-clockwise one), rounded to tenths.
  --vane-offset DEG              OFFSET, -180 to 180 (default 0)
  --vane-sine AMP,HARMONIC[,PHASE]
                                 AMP 0 to 90, HARMONIC 1 to 36 cycles a
                                 turn, PHASE -360 to 360 (default none)
  --vane-hysteresis DEG          HYST, -45 to 45 (default 0)
  --vane-noise DEG               standard deviation of each reading,
                                 0 to 10 (default 0)

Turning it: wx7140d-turntable, built beside this program, sets the vane
and exits 0 once it is there (1 when it cannot, 2 on bad usage):
  wx7140d-turntable --socket SOCKET ANGLE [cw|ccw]
so an unattended verification run can use it as its turntable command:
  wx7140d-sim --folder /tmp/ports --port 4 --vane /tmp/ports/COM4.vane \
      --vane-offset 0.8 --vane-sine 1.2,2 --vane-hysteresis 0.6 --vane-noise 0.05
  wx7140d verify --port /tmp/ports/COM4 --serial SN1 --turntable-cmd \
      "wx7140d-turntable --socket /tmp/ports/COM4.vane {angle} {direction}"
)";
}

} // namespace sim

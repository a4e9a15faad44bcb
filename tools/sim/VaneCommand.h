#pragma once

#include "Vane.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sim {

// The lines of the vane's control socket, one command a line, each answered
// by one line:
//   set ANGLE [cw|ccw]   turn to ANGLE degrees (0 to 360; 360 is north) the
//                        named way, the shorter one without; answered
//                        "ok ANGLE cw|ccw" once the vane is there
//   get                  answered "angle ANGLE cw|ccw moving|still"
// Anything else is answered "error WHY".
struct VaneCommand
{
    enum class Kind
    {
        Set,
        Get,
    };
    Kind kind = Kind::Get;
    double angleDeg = 0;
    std::optional<VaneTurn> turn;

    bool operator==(const VaneCommand&) const = default;
};

std::variant<VaneCommand, std::string> parseVaneCommand(std::string_view line);

// "cw" or "ccw".
std::string_view vaneTurnCode(VaneTurn turn);
std::optional<VaneTurn> vaneTurnNamed(std::string_view code);

// An angle as the lines write it, with one decimal: "30.0".
std::string vaneAngleText(double degrees);

} // namespace sim

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace verify {

// A reference angle in tenths of a degree, 0 to 3599: the turntable's and the
// sensor's resolution, and exact, so that "0-330/30" gives 0, 30, ... 330
// without rounding creeping in.
using Tenths = std::uint16_t;

inline constexpr std::size_t kMostPoints = 72; // one every 5 degrees
inline constexpr std::string_view kDefaultPoints = "0-330/30";

// The reference points of a run from the operator's text, in the order the
// vane is turned clockwise through them: a list of angles and ranges
// separated by commas, "0,45,90,180" or "0-330/30" (0, 30, ... 330) or both
// ("0-90/45,180"). A range whose end is below its start runs across north
// ("300-60/30" is 300, 330, 0, 30, 60). Angles have at most one decimal and
// lie in 0 to 359.9. The list must go round at most once, clockwise: after
// 0, 90 comes 180, not 45. The full-width digits and punctuation a Chinese
// input method types (１２０，１８０) are taken as their ASCII forms.
//
// A refusal is the message, in UTF-8, that names what is wrong.
std::variant<std::vector<Tenths>, std::string> parseReferencePoints(std::string_view text);

// "30" or "22.5": as an operator writes a reference point.
std::string pointText(Tenths point);

} // namespace verify

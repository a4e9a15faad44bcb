#pragma once

#include "SensorOptions.h"

#include <string>
#include <string_view>

namespace sim {

// The simulator's options for a vane that can be turned: --vane SOCKET and
// the --vane-... options of its error profile and its turntable.
bool isVaneOption(std::string_view option);
// Applies `option` with `value` to `sensor`; the reason when the value is
// refused, empty when taken.
std::string applyVaneOption(std::string_view option, std::string_view value, SensorOptions& sensor);
// Once every option is in: the reason the vane options do not go together,
// empty when they do.
std::string checkVaneOptions(const SensorOptions& sensor);
std::string vaneUsageText();

} // namespace sim

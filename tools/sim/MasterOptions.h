#pragma once

#include "SensorOptions.h"

#include <string>
#include <string_view>

namespace sim {

// The simulator's options for the master it can play: --master-every MS and
// the --master-... options of its request and its faults.
bool isMasterOption(std::string_view option);
// Applies `option` with `value` to `sensor`; the reason when the value is
// refused, empty when taken.
std::string applyMasterOption(std::string_view option, std::string_view value,
                              SensorOptions& sensor);
// Once every option is in: the reason the master options do not go
// together, empty when they do.
std::string checkMasterOptions(const SensorOptions& sensor);
std::string masterUsageText();

} // namespace sim

#pragma once

#include "SensorOptions.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

// The bytes that reach the line when `fault` strikes `reply`.
std::vector<std::uint8_t> spoilReply(Fault fault, std::span<const std::uint8_t> reply,
                                     std::size_t noiseBytes, std::minstd_rand& random);

// The names faults go by on the command line and in the exchange log.
std::string_view faultName(Fault fault);
std::optional<Fault> faultNamed(std::string_view name);

} // namespace sim

#pragma once

#include "readings/ReadingsLog.h"
#include "store/TenMinuteMean.h"

#include <cstdint>
#include <string>

namespace feed {

// The feed's topics under its root: TOPIC/<station>/readings for every
// reading, TOPIC/<station>/means_10min for every closed 10-minute mean, and
// TOPIC/<station>/latest for the newest reading, retained by the broker.
std::string readingsTopic(const std::string& root, std::uint8_t station);
std::string meansTopic(const std::string& root, std::uint8_t station);
std::string latestTopic(const std::string& root, std::uint8_t station);

// The JSON of a reading and of a mean, as the exports write them.
std::string readingPayload(const readings::Reading& reading);
std::string meanPayload(const store::TenMinuteMean& mean);

} // namespace feed

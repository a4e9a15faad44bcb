#pragma once

#include "link/Protocol.h"
#include "stations/StationList.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace stations {

inline constexpr int kLongestCycleMs = 60000;

// What a round asks every station for, and how often.
struct RoundSettings
{
    StationList stations;
    std::uint8_t function = rtu::kReadHolding;
    std::uint8_t start = 0;
    std::uint8_t count = 1;
    // From the start of one cycle to the start of the next; 0: each request
    // as soon as the line is quiet. A cycle that takes longer is followed at
    // once by the next, and no cycles pile up.
    std::chrono::milliseconds cycle{0};
};

// The cycle field as read (nothing when it is not a number): a whole number
// of milliseconds, 0 to 60000. A refusal is the message, in UTF-8.
std::variant<std::chrono::milliseconds, std::string> checkCycleInput(std::optional<double> ms);

} // namespace stations

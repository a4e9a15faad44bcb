/*
 * Checks a typed cycle time and refuses an absent, non-finite, fractional or out-of-range number,
 * so the cast to whole milliseconds loses nothing.
 */
#include "stations/RoundSettings.h"

#include <cmath>

namespace stations {

namespace {

constexpr std::string_view kBadCycle = "周期时长有误，应该为0-60000的整数(毫秒)，0 为尽快轮询!";

} // namespace

std::variant<std::chrono::milliseconds, std::string> checkCycleInput(std::optional<double> ms)
{
    if (!ms || !std::isfinite(*ms) || std::floor(*ms) != *ms || *ms < 0 || *ms > kLongestCycleMs) {
        return std::string(kBadCycle);
    }
    return std::chrono::milliseconds(static_cast<long long>(*ms));
}

} // namespace stations

#pragma once

#include <string>

namespace util {

// Times and numbers in saved records and on screen, in one fixed form
// whatever the locale says.

// An ISO-8601 local time with milliseconds and the UTC offset,
// "2026-12-31T09:18:28.123+08:00", from milliseconds since the epoch.
std::string isoTime(long long epochMs);

// One decimal, always with a point whatever the locale: "180.0".
std::string oneDecimal(double value);

} // namespace util

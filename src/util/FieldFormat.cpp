#include "util/FieldFormat.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace util {

std::string isoTime(long long epochMs)
{
    // Whole seconds rounded down, so a time before the epoch keeps positive
    // milliseconds.
    const long long seconds = epochMs >= 0 ? epochMs / 1000 : -((-epochMs + 999) / 1000);
    const long long millis = epochMs - seconds * 1000;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &time);
#else
    localtime_r(&time, &local);
#endif
    // The offset is the local calendar time counted as if it were UTC, less
    // the time itself: the same computation everywhere, where tm_gmtoff is
    // not to be had on every system.
    using namespace std::chrono;
    const sys_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                       static_cast<unsigned>(local.tm_mday)};
    const long long localSeconds =
        duration_cast<std::chrono::seconds>(day.time_since_epoch()).count() +
        local.tm_hour * 3600LL + local.tm_min * 60LL + local.tm_sec;
    const long long offset = (localSeconds - seconds) / 60;
    const char sign = offset < 0 ? '-' : '+';
    const long long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld%c%02lld:%02lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, millis, sign, magnitude / 60, magnitude % 60);
    return text;
}

std::string oneDecimal(double value)
{
    // to_chars never looks at the locale, where printf would write "180,0"
    // under a German one.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

} // namespace util

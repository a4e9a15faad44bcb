/*
 * Converts between milliseconds since the epoch and text, with its own calendar arithmetic for
 * UTC. writeUtcText() splits a time into days and time of day and lets civilFromDays() find the
 * date; the parsers go the other way, collecting numbers into Fields, checking them with valid()
 * and only then calling asUtcMs(). digitsAt() and takeChar() share a position that moves only on
 * success, so a caller can try one character after another. Only a typed time without a zone goes
 * through the C library, for local time.
 */
#include "store/UtcTime.h"

#include <ctime>

namespace store {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (H. Hinnant's algorithms): no gmtime or timegm, which Windows names
// differently, and no time zone database.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, which puts the leap day at the very end. January and February
    // therefore belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division rounds toward zero, so negative years are shifted first to round down: year -1
    // falls in era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March is month 0 and February 11; (153 * m + 2) / 5 gives the days before month m, such as
    // 31 for April.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and the day of the era 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil
{
    std::int64_t year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(std::int64_t days)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // The corrections take out the leap days, so that dividing by 365 gives whole years. Day
    // 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year they were taken from: era 4 and year 369
    // make 1969, and January makes it 1970.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

void putDigits(char* at, unsigned value, int digits)
{
    // Filled from the right, which pads with zeros: 7 in two digits is "07". Digits that don't fit
    // are lost.
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Reads exactly `digits` decimal digits at `pos`, moving past them.
std::optional<unsigned> digitsAt(std::string_view text, std::size_t& pos, int digits)
{
    if (pos + static_cast<std::size_t>(digits) > text.size()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) {
        const char c = text[pos + static_cast<std::size_t>(i)];
        // Signs and spaces are refused too, and the position stays where it was.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += static_cast<std::size_t>(digits);
    return value;
}

bool takeChar(std::string_view text, std::size_t& pos, char wanted)
{
    if (pos < text.size() && text[pos] == wanted) {
        ++pos;
        return true;
    }
    return false;
}

struct Fields
{
    unsigned year = 0;
    unsigned month = 1;
    unsigned day = 1;
    unsigned hour = 0;
    unsigned minute = 0;
    unsigned second = 0;
    unsigned millis = 0;
    bool valid() const
    {
        // The month is tested before daysInMonth() uses it. A leap second, :60, is refused.
        return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month) &&
               hour <= 23 && minute <= 59 && second <= 59;
    }
    std::int64_t asUtcMs() const
    {
        // 60LL makes the sum 64-bit. The fields must have passed valid() first.
        return daysFromCivil(year, month, day) * kDayMs +
               ((hour * 60LL + minute) * 60 + second) * 1000 + millis;
    }
};

} // namespace

void writeUtcText(std::int64_t epochMs, char (&out)[kUtcTextSize])
{
    std::int64_t days = epochMs / kDayMs;
    std::int64_t inDay = epochMs % kDayMs;
    // Division rounds toward zero, so a time before 1970 has to borrow a day: -1 ms becomes day -1
    // with 86399999 ms, the last millisecond of 1969-12-31.
    if (inDay < 0) {
        inDay += kDayMs;
        --days;
    }
    const Civil date = civilFromDays(days);
    const auto ms = static_cast<unsigned>(inDay);
    putDigits(out, static_cast<unsigned>(date.year), 4);
    out[4] = '-';
    putDigits(out + 5, date.month, 2);
    out[7] = '-';
    putDigits(out + 8, date.day, 2);
    out[10] = 'T';
    // For 33508123 ms into the day, the divisions give 09, 18, 28 and 123.
    putDigits(out + 11, ms / 3'600'000, 2);
    out[13] = ':';
    putDigits(out + 14, ms / 60'000 % 60, 2);
    out[16] = ':';
    putDigits(out + 17, ms / 1000 % 60, 2);
    out[19] = '.';
    putDigits(out + 20, ms % 1000, 3);
    out[23] = 'Z';
}

std::string utcText(std::int64_t epochMs)
{
    char text[kUtcTextSize];
    writeUtcText(epochMs, text);
    // The buffer has no terminating zero, so the length must be passed.
    return std::string(text, kUtcTextSize);
}

std::optional<std::int64_t> parseUtcText(std::string_view text)
{
    // The exact length rules out trailing text, so the end needs no test later on.
    if (text.size() != kUtcTextSize) {
        return std::nullopt;
    }
    std::size_t pos = 0;
    Fields f;
    const auto year = digitsAt(text, pos, 4);
    const bool dash1 = takeChar(text, pos, '-');
    const auto month = digitsAt(text, pos, 2);
    const bool dash2 = takeChar(text, pos, '-');
    const auto day = digitsAt(text, pos, 2);
    const bool t = takeChar(text, pos, 'T');
    const auto hour = digitsAt(text, pos, 2);
    const bool colon1 = takeChar(text, pos, ':');
    const auto minute = digitsAt(text, pos, 2);
    const bool colon2 = takeChar(text, pos, ':');
    const auto second = digitsAt(text, pos, 2);
    const bool dot = takeChar(text, pos, '.');
    const auto millis = digitsAt(text, pos, 3);
    const bool zulu = takeChar(text, pos, 'Z');
    // The steps above run on after a failure; their results are judged here together, before any
    // value is used.
    if (!year || !month || !day || !hour || !minute || !second || !millis || !dash1 || !dash2 ||
        !t || !colon1 || !colon2 || !dot || !zulu) {
        return std::nullopt;
    }
    f = {*year, *month, *day, *hour, *minute, *second, *millis};
    // Digits in the right places may still name no date, such as 2026-02-30.
    if (!f.valid()) {
        return std::nullopt;
    }
    return f.asUtcMs();
}

std::optional<std::int64_t> parseTimeArgument(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    // Trailing spaces must go before parsing, or the one after a bare date would be taken for the
    // start of a time.
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    std::size_t pos = 0;
    Fields f;
    const auto year = digitsAt(text, pos, 4);
    if (!year || !takeChar(text, pos, '-')) {
        return std::nullopt;
    }
    const auto month = digitsAt(text, pos, 2);
    if (!month || !takeChar(text, pos, '-')) {
        return std::nullopt;
    }
    const auto day = digitsAt(text, pos, 2);
    if (!day) {
        return std::nullopt;
    }
    f.year = *year;
    f.month = *month;
    f.day = *day;
    if (takeChar(text, pos, 'T') || takeChar(text, pos, ' ')) {
        const auto hour = digitsAt(text, pos, 2);
        if (!hour || !takeChar(text, pos, ':')) {
            return std::nullopt;
        }
        const auto minute = digitsAt(text, pos, 2);
        if (!minute) {
            return std::nullopt;
        }
        f.hour = *hour;
        f.minute = *minute;
        if (takeChar(text, pos, ':')) {
            const auto second = digitsAt(text, pos, 2);
            if (!second) {
                return std::nullopt;
            }
            f.second = *second;
            if (takeChar(text, pos, '.')) {
                // Up to milliseconds are kept; further digits are read and
                // dropped.
                int digits = 0;
                unsigned millis = 0;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    if (digits < 3) {
                        millis = millis * 10 + static_cast<unsigned>(text[pos] - '0');
                    }
                    ++digits;
                    ++pos;
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                // Short fractions are scaled up to milliseconds: ".5" reads as 5 and becomes 500,
                // while ".1239" has already been held at 123.
                for (int i = digits; i < 3; ++i) {
                    millis *= 10;
                }
                f.millis = millis;
            }
        }
    }
    if (!f.valid()) {
        return std::nullopt;
    }
    if (pos == text.size()) {
        // Local time: mktime knows the zone and its summer time.
        std::tm local{};
        local.tm_year = static_cast<int>(f.year) - 1900;
        local.tm_mon = static_cast<int>(f.month) - 1;
        local.tm_mday = static_cast<int>(f.day);
        local.tm_hour = static_cast<int>(f.hour);
        local.tm_min = static_cast<int>(f.minute);
        local.tm_sec = static_cast<int>(f.second);
        // A negative value leaves it to mktime to find out whether summer time applies on that
        // date.
        local.tm_isdst = -1;
        const std::time_t seconds = std::mktime(&local);
        if (seconds == static_cast<std::time_t>(-1)) {
            return std::nullopt;
        }
        // std::tm has no field for milliseconds, so they are added afterwards.
        return static_cast<std::int64_t>(seconds) * 1000 + f.millis;
    }
    if (takeChar(text, pos, 'Z') || takeChar(text, pos, 'z')) {
        return pos == text.size() ? std::optional<std::int64_t>(f.asUtcMs()) : std::nullopt;
    }
    const bool east = takeChar(text, pos, '+');
    if (!east && !takeChar(text, pos, '-')) {
        return std::nullopt;
    }
    const auto offsetHours = digitsAt(text, pos, 2);
    // The colon is optional, so the result is not looked at: "+08:00" and "+0800" both pass.
    takeChar(text, pos, ':');
    const auto offsetMinutes = digitsAt(text, pos, 2);
    if (!offsetHours || !offsetMinutes || pos != text.size() || *offsetHours > 14 ||
        *offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offsetMs = (*offsetHours * 60LL + *offsetMinutes) * 60'000;
    // Zones east of Greenwich are ahead of UTC, so their offset is taken off: 17:18+08:00 is 09:18
    // UTC. A western offset is added.
    return f.asUtcMs() - (east ? offsetMs : -offsetMs);
}

} // namespace store

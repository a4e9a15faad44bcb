/*
 * Builds the whole log as one string in memory and formats the time stamps it holds.
 * assignmentLogCsv puts the byte order mark first, then passes the header and each record through
 * the same row and field helpers, so the quoting is alike everywhere. localIsoTime derives the UTC
 * offset from the very moment it prints, so a stamp carries the offset in force at that time
 * rather than the present one.
 */
#include "stations/AssignmentLog.h"

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <string_view>

namespace stations {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kColumns[] = {"时间", "原地址", "新地址", "序列号", "结果"};

void appendField(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        // A quote inside a quoted field is doubled: a"b is written as "a""b".
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void appendRow(std::string& out, std::initializer_list<std::string_view> fields)
{
    bool first = true;
    for (const std::string_view field : fields) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendField(out, field);
    }
    out += "\r\n";
}

// std::localtime shares one result between callers; the lock keeps two
// threads from reading each other's.
std::tm localFields(std::time_t seconds)
{
    static std::mutex shared;
    const std::lock_guard lock(shared);
    const std::tm* fields = std::localtime(&seconds);
    return fields != nullptr ? *fields : std::tm{};
}

} // namespace

std::string localIsoTime(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    // floor, not a cast towards zero, keeps the milliseconds within 0 to 999 even for a moment
    // before 1970.
    const auto whole = floor<seconds>(at);
    const auto millis = duration_cast<milliseconds>(at - whole).count();
    const std::tm local = localFields(system_clock::to_time_t(whole));
    // The offset is the local fields read as if they were UTC, less the
    // moment itself: no platform's own field for it is needed.
    const sys_days date = year{local.tm_year + 1900} /
                          month{static_cast<unsigned>(local.tm_mon + 1)} /
                          day{static_cast<unsigned>(local.tm_mday)};
    const auto asIfUtc =
        date + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
    // Local 09:18:28 at 01:18:28 UTC gives 480 minutes, printed as +08:00.
    const long long offset =
        duration_cast<minutes>(asIfUtc - time_point_cast<seconds>(whole)).count();
    const char sign = offset < 0 ? '-' : '+';
    // The sign is split off first, so that division and remainder both work on a positive number:
    // -210 gives -03:30.
    const long long magnitude = offset < 0 ? -offset : offset;
    char text[128];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld%c%02lld:%02lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, static_cast<long long>(millis), sign, magnitude / 60,
                  magnitude % 60);
    return text;
}

std::string assignmentLogCsv(std::span<const AssignmentRecord> records)
{
    std::string out(kUtf8Bom);
    appendRow(out, {kColumns[0], kColumns[1], kColumns[2], kColumns[3], kColumns[4]});
    for (const AssignmentRecord& record : records) {
        // The views point into temporary strings that live only until this call ends, so appendRow
        // must copy them and keep none.
        appendRow(out, {localIsoTime(record.at), std::to_string(record.oldAddress),
                        std::to_string(record.newAddress), record.serialNumber, record.result});
    }
    return out;
}

} // namespace stations

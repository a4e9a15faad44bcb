/*
 * Writes and reads CSV text and formats the times and numbers that go into it. Fields are quoted
 * only when they need it and rows end in CRLF; the parser undoes that quoting and also takes bare
 * CR or LF as a row end. Times carry their local offset from UTC.
 */
#include "readings/Csv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace readings {

std::string csvField(std::string_view text)
{
    // A comma, quote or line break would otherwise be read back as structure.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside the field is doubled: a"b is written as "a""b".
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

// One body for both overloads, whose field types differ.
template <typename Fields> void appendRow(std::string& out, const Fields& fields)
{
    bool first = true;
    for (const auto& field : fields) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += csvField(field);
    }
    out += "\r\n";
}

} // namespace

void appendCsvRow(std::string& out, std::initializer_list<std::string_view> fields)
{
    appendRow(out, fields);
}

void appendCsvRow(std::string& out, const std::vector<std::string>& fields)
{
    appendRow(out, fields);
}

std::vector<std::vector<std::string>> parseCsv(std::string_view text)
{
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Whether the current row has had a character yet; it decides if a last row without a line end
    // is kept.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            // Must be tested before the closing quote: a doubled quote is one literal quote, and
            // both characters are consumed.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line breaks inside quotes are kept as data.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            // A moved-from string has no specified content, so it is cleared before the next
            // field.
            field.clear();
        } else if (c == '\r' || c == '\n') {
            // CRLF ends one row, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // Text that ends in a line break adds no empty row, while "a,b" without one still gives its
    // row. A quote left open ends here too, with what it had gathered.
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string isoTime(long long epochMs)
{
    // Rounds down, not towards zero, so the milliseconds stay 0 to 999 before 1970 as well: -1 ms
    // is second -1 and 999 ms.
    const auto seconds =
        static_cast<std::time_t>(std::floor(static_cast<double>(epochMs) / 1000.0));
    const long long millis = epochMs - static_cast<long long>(seconds) * 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    const long offset = local.tm_gmtoff / 60;
    // The sign is kept apart from the digits, because an offset of -30 minutes has 0 hours and
    // would lose it; it prints as -00:30.
    const char sign = offset < 0 ? '-' : '+';
    const long magnitude = offset < 0 ? -offset : offset;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld%c%02ld:%02ld",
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

} // namespace readings

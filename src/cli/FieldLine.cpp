/*
 * Turns a list of keyed values into one JSON line, a CSV header or a CSV row. The append functions
 * add to the caller's string, and the functions that return a string wrap them. JSON leaves absent
 * values out, whereas CSV keeps their cells so that columns stay aligned. A header fits its rows
 * only if both come from lines with the same fields in the same order and the same column counts.
 */
#include "cli/FieldLine.h"

#include "util/Csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace cli {

void appendFixed(std::string& out, double value, int decimals)
{
    // The library's formatting reads large tables that a poll 50 ms later
    // finds out of the cache again, some microseconds a line. A value that
    // scaled to its decimals is an exact integer is written from that
    // integer, rounded exactly as the library rounds: to nearest, an exact
    // tie to even.
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    constexpr double kExactBelow = 9007199254740992.0; // 2^53
    // Takes 0 to 6 decimals and finite values; anything else falls through to the library below.
    if (decimals >= 0 && decimals < static_cast<int>(std::size(kPowers)) && std::isfinite(value)) {
        const double power = kPowers[decimals];
        const double scaled = std::fabs(value) * power;
        // Below 2^52 a double can still hold halves, so a tie shows up as exactly 0.5 in off.
        if (scaled < kExactBelow / 2) {
            // value × power is exactly scaled + error.
            const double error = std::fma(std::fabs(value), power, -scaled);
            double whole = std::nearbyint(scaled);
            const double off = scaled - whole;
            // The product may have been rounded onto a tie that the true value misses. 2.675 with
            // 2 decimals scales to 267.5, which rounds to 268, but error is negative, so whole
            // goes back to 267 and the text is 2.67. For 0.125, error is 0 and the tie stays at
            // the even 12, giving 0.12.
            if (off == 0.5 && error > 0) {
                whole += 1;
            } else if (off == -0.5 && error < 0) {
                whole -= 1;
            }
            auto digits = static_cast<std::uint64_t>(whole);
            // At most 16 digits, a point and a sign are needed.
            char text[32];
            char* end = text + sizeof text;
            char* at = end;
            // Digits are written from the end backwards, and exactly decimals of them come before
            // the point, which supplies leading zeros: 5 with 2 decimals gives 05, then the point,
            // then 0, read as 0.05.
            for (int i = 0; i < decimals; ++i) {
                *--at = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            if (decimals > 0) {
                *--at = '.';
            }
            // Runs at least once, so a value below 1 still gets its 0 before the point.
            do {
                *--at = static_cast<char>('0' + digits % 10);
                digits /= 10;
            } while (digits > 0);
            // Asks for the sign bit, not for value < 0, so that -0.0 keeps its sign as it does in
            // the library's text.
            if (std::signbit(value)) {
                *--at = '-';
            }
            out.append(at, end);
            return;
        }
    }
    // The largest double has 309 digits before the point, which leaves room for a sign, the point
    // and 89 decimals.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    out.append(text, result.ptr);
}

std::string fixedText(double value, int decimals)
{
    std::string out;
    appendFixed(out, value, decimals);
    return out;
}

namespace {

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        // Unsigned, because a UTF-8 byte in a signed char is negative and would pass for a control
        // character below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                static constexpr char digits[] = "0123456789abcdef";
                out += "\\u00";
                out += digits[byte >> 4];
                out += digits[byte & 0x0F];
            } else {
                // UTF-8 passes through: JSON text is UTF-8.
                out += c;
            }
        }
    }
    out += '"';
}

void appendInteger(std::string& out, long long value)
{
    // The longest value, the lowest long long, takes 20 characters.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Decides what JSON leaves out: a value never set and an empty list. An empty text, 0 and false
// count as present.
bool present(const Value& value)
{
    if (std::holds_alternative<std::monostate>(value)) {
        return false;
    }
    if (const auto* values = std::get_if<Values>(&value)) {
        return !values->values.empty();
    }
    return true;
}

// A value as plain text: a JSON number or literal, or a CSV cell before
// quoting.
void appendPlain(std::string& out, const Value& value)
{
    // An absent value matches no branch and adds nothing, which makes an empty CSV cell.
    if (const auto* number = std::get_if<long long>(&value)) {
        appendInteger(out, *number);
    } else if (const auto* fixed = std::get_if<Fixed>(&value)) {
        appendFixed(out, fixed->value, fixed->decimals);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        out += *text;
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "true" : "false";
    }
}

// RFC 4180 quotes a cell that holds a comma, a quote, CR or LF; the rest go
// as they are, which is every number and most texts.
void appendCsvCell(std::string& out, std::string_view cell)
{
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += cell;
    } else {
        out += util::csvField(cell);
    }
}

} // namespace

std::string jsonString(std::string_view text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

void appendJsonLine(std::string& out, const FieldLine& line)
{
    out += '{';
    bool first = true;
    for (const Field& field : line) {
        // Skipped before first is touched, so an absent leading field leaves no stray comma.
        if (!present(field.value)) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        appendJsonString(out, field.key);
        out += ':';
        // Texts and lists are handled here because appendPlain writes a text without quotes and a
        // list not at all.
        if (const auto* text = std::get_if<std::string>(&field.value)) {
            appendJsonString(out, *text);
        } else if (const auto* values = std::get_if<Values>(&field.value)) {
            out += '[';
            for (std::size_t i = 0; i < values->values.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                appendInteger(out, values->values[i]);
            }
            out += ']';
        } else {
            appendPlain(out, field.value);
        }
    }
    out += "}\n";
}

std::string jsonLine(const FieldLine& line)
{
    std::string out;
    appendJsonLine(out, line);
    return out;
}

void appendCsvHeader(std::string& out, const FieldLine& line)
{
    bool first = true;
    const auto separate = [&] {
        if (!first) {
            out += ',';
        }
        first = false;
    };
    for (const Field& field : line) {
        if (const auto* values = std::get_if<Values>(&field.value)) {
            // Counts columns, not values, so the header is the same when the list is empty. A
            // column text of r with 3 columns gives r0,r1,r2; the field's key is not used.
            for (int i = 0; i < values->columns; ++i) {
                separate();
                out += values->column;
                appendInteger(out, i);
            }
        } else {
            separate();
            appendCsvCell(out, field.key);
        }
    }
    out += "\r\n";
}

void appendCsvRow(std::string& out, const FieldLine& line)
{
    bool first = true;
    const auto separate = [&] {
        if (!first) {
            out += ',';
        }
        first = false;
    };
    for (const Field& field : line) {
        if (const auto* values = std::get_if<Values>(&field.value)) {
            for (int i = 0; i < values->columns; ++i) {
                separate();
                // A short list is padded with empty cells: 2 values in 4 columns give 7,8,, and
                // values beyond columns are not written.
                if (static_cast<std::size_t>(i) < values->values.size()) {
                    appendInteger(out, values->values[static_cast<std::size_t>(i)]);
                }
            }
        } else if (const auto* text = std::get_if<std::string>(&field.value)) {
            separate();
            appendCsvCell(out, *text);
        } else {
            // The separator comes even for an absent value, so the cells after it keep their
            // columns.
            separate();
            appendPlain(out, field.value);
        }
    }
    out += "\r\n";
}

std::string csvHeader(const FieldLine& line)
{
    std::string out;
    appendCsvHeader(out, line);
    return out;
}

std::string csvRow(const FieldLine& line)
{
    std::string out;
    appendCsvRow(out, line);
    return out;
}

} // namespace cli

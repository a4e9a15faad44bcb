/*
 * Turns one record into text, either a JSON object or a CSV header and row. Single values take the
 * same path through plain() in both formats, and decimals are rounded by fixedText(). A field
 * without a value is left out of JSON but keeps its empty cell in CSV, because csvHeader() and
 * csvRow() must walk the fields alike for the columns to line up.
 */
#include "cli/Records.h"

#include "util/Csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace cli {

std::string fixedText(double value, int decimals)
{
    // The library's formatting reads large tables that a poll 50 ms later
    // finds out of the cache again, some microseconds a line. A value that
    // scaled to its decimals is an exact integer is written from that
    // integer, rounded exactly as the library rounds: to nearest, an exact
    // tie to even.
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    constexpr double kExactBelow = 9007199254740992.0; // 2^53
    if (decimals >= 0 && decimals < static_cast<int>(std::size(kPowers)) && std::isfinite(value)) {
        const double power = kPowers[decimals];
        const double scaled = std::fabs(value) * power;
        // Below 2^52 a double can still hold a half, so `off` below is exact.
        if (scaled < kExactBelow / 2) {
            // value × power is exactly scaled + error.
            const double error = std::fma(std::fabs(value), power, -scaled);
            // The product itself may have been rounded onto a tie, and the sign of `error` tells
            // which side the true value lies on. 0.15 at one decimal scales to 1.5 and rounds to
            // 2, but its error is negative, so it goes back to 1 and prints "0.1". 0.25 scales to
            // exactly 2.5, has no error and stays at 2.
            double whole = std::nearbyint(scaled);
            const double off = scaled - whole;
            if (off == 0.5 && error > 0) {
                whole += 1;
            } else if (off == -0.5 && error < 0) {
                whole -= 1;
            }
            auto digits = static_cast<std::uint64_t>(whole);
            char text[32];
            char* end = text + sizeof text;
            char* at = end;
            // Digits are written from the right, the decimals first and zeros included: 0.05 at
            // two decimals is the integer 5, which gives "05", then the point.
            for (int i = 0; i < decimals; ++i) {
                *--at = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            if (decimals > 0) {
                *--at = '.';
            }
            // Runs at least once, so a value below 1 gets its 0 before the point.
            do {
                *--at = static_cast<char>('0' + digits % 10);
                digits /= 10;
            } while (digits > 0);
            // Taken from the value, not from the digits: -0.04 at one decimal is "-0.0", as the
            // library writes it.
            if (std::signbit(value)) {
                *--at = '-';
            }
            return std::string(at, end);
        }
    }
    // For NaN, infinities, large values and more than six decimals. The largest double has 309
    // digits before the point.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
        // characters below.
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
    return out;
}

namespace {

// An empty list counts as no value, just like the empty alternative.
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

std::string plain(const Value& value)
{
    if (const auto* number = std::get_if<long long>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* fixed = std::get_if<Fixed>(&value)) {
        return fixedText(fixed->value, fixed->decimals);
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    return {};
}

} // namespace

std::string jsonLine(const Record& record)
{
    std::string out = "{";
    bool first = true;
    for (const Field& field : record) {
        // `first` changes only after this test, so a skipped field leaves no stray comma.
        if (!present(field.value)) {
            continue;
        }
        if (!first) {
            out += ',';
        }
        first = false;
        out += jsonString(field.key);
        out += ':';
        if (const auto* text = std::get_if<std::string>(&field.value)) {
            out += jsonString(*text);
        } else if (const auto* values = std::get_if<Values>(&field.value)) {
            out += '[';
            for (std::size_t i = 0; i < values->values.size(); ++i) {
                if (i > 0) {
                    out += ',';
                }
                out += std::to_string(values->values[i]);
            }
            out += ']';
        } else {
            out += plain(field.value);
        }
    }
    out += "}\n";
    return out;
}

std::string csvHeader(const Record& record)
{
    std::vector<std::string> keys;
    for (const Field& field : record) {
        if (const auto* values = std::get_if<Values>(&field.value)) {
            // Named by the fixed column count, not by the values at hand, so the header fits later
            // rows with more or fewer values. Numbering starts at 0.
            for (int i = 0; i < values->columns; ++i) {
                keys.push_back(values->column + std::to_string(i));
            }
        } else {
            keys.push_back(field.key);
        }
    }
    std::string out;
    util::appendCsvRow(out, keys);
    return out;
}

std::string csvRow(const Record& record)
{
    std::vector<std::string> cells;
    for (const Field& field : record) {
        if (const auto* values = std::get_if<Values>(&field.value)) {
            // A short list is padded with empty cells up to its column count; values beyond that
            // count are not written.
            for (int i = 0; i < values->columns; ++i) {
                cells.push_back(static_cast<std::size_t>(i) < values->values.size()
                                    ? std::to_string(values->values[i])
                                    : std::string());
            }
        } else {
            cells.push_back(plain(field.value));
        }
    }
    std::string out;
    util::appendCsvRow(out, cells);
    return out;
}

} // namespace cli

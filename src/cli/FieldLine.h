#pragma once

#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace cli {

// A number printed with a fixed count of decimals, whatever the locale.
struct Fixed
{
    double value = 0;
    int decimals = 1;
};

// Raw register values: a JSON array under the field's key, or `columns` CSV
// columns column0, column1, ... (cells past the values stay empty, so failed
// rows keep the header's shape).
struct Values
{
    std::vector<long long> values;
    int columns = 0;
    std::string column = "register";
};

// Absent values are left out of JSON and are empty cells in CSV.
using Value = std::variant<std::monostate, long long, Fixed, std::string, Values, bool>;

struct Field
{
    std::string key;
    Value value;
};

using Record = std::vector<Field>;

// One JSON object on one line, keys in order, strings escaped, numbers as
// std::to_chars writes them (never a decimal comma).
std::string jsonLine(const Record& record);

// The CSV header a record's keys make, and its row (RFC 4180, CR LF).
std::string csvHeader(const Record& record);
std::string csvRow(const Record& record);

// A string as JSON writes it, quotes included.
std::string jsonString(const std::string& text);

// `value` with `decimals` decimals and a point.
std::string fixedText(double value, int decimals);

} // namespace cli

#pragma once

#include <string>
#include <string_view>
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
    std::string_view key; // a literal: JSON keys and CSV headers are identifiers
    Value value;
};

// One line of a command's output as named fields, in order: one JSON object,
// or one CSV row under the header its keys make.
using FieldLine = std::vector<Field>;

// One JSON object on one line, keys in order, strings escaped, numbers as
// std::to_chars writes them (never a decimal comma). The append forms add to
// a buffer kept between lines, so a line costs no allocation once it has
// grown.
void appendJsonLine(std::string& out, const FieldLine& line);
std::string jsonLine(const FieldLine& line);

// The CSV header the keys make, and the row (RFC 4180, CR LF).
void appendCsvHeader(std::string& out, const FieldLine& line);
void appendCsvRow(std::string& out, const FieldLine& line);
std::string csvHeader(const FieldLine& line);
std::string csvRow(const FieldLine& line);

// A string as JSON writes it, quotes included.
std::string jsonString(std::string_view text);

// `value` with `decimals` decimals and a point.
std::string fixedText(double value, int decimals);
void appendFixed(std::string& out, double value, int decimals);

} // namespace cli

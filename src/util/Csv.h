#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// CSV as RFC 4180 has it: fields separated by commas, rows ended by CR LF, a
// field quoted when it holds a comma, a quote, CR or LF, its quotes doubled.
// Files start with a UTF-8 byte order mark so that spreadsheet programs on
// Windows read the Chinese texts as UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string csvField(std::string_view text);
void appendCsvRow(std::string& out, std::initializer_list<std::string_view> fields);
void appendCsvRow(std::string& out, const std::vector<std::string>& fields);

// Splits CSV text (with or without the byte order mark) back into rows of
// fields; the inverse of the writer, for reading saved files back.
std::vector<std::vector<std::string>> parseCsv(std::string_view text);

} // namespace util

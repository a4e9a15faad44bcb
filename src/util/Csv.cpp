/*
 * Writes fields as CSV rows and splits CSV text back into rows. Both appendCsvRow overloads share
 * one template that passes its fields through csvField, so quoting is the same for either kind of
 * list. parseCsv reads the text once, byte by byte, with a flag telling whether it is inside
 * quotes.
 */
#include "util/Csv.h"

namespace util {

std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    // A field 5"x comes out as "5""x".
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

namespace {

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
    // True once the current row has a byte, so a last row without a line end is kept, while a
    // final CR LF adds no empty row.
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            // Tested before the lone quote, which would otherwise close the field halfway through
            // a doubled one.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' || c == '\n') {
            // CR LF ends one row; taken separately, the LF would add a row holding one empty
            // field.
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
    if (any) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace util

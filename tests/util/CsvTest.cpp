/*
 * Checks that CSV fields are quoted where needed, with inner quotes doubled, and that rows written
 * one after another are read back unchanged.
 */
#include "util/Csv.h"

#include <gtest/gtest.h>

namespace {

TEST(Csv, QuotesOnlyWhatNeedsIt)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"异常应答：非法功能 (01)", "异常应答：非法功能 (01)"},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(util::csvField(text), field);
    }
}

TEST(Csv, RowsReadBackAsWritten)
{
    const std::vector<std::vector<std::string>> rows = {
        {"时间", "方向", "十六进制"},
        {"2026-12-31T09:00:00.000+00:00", "接收", "01 03 02 07 08 B8 12"},
        {"", "a,\"b\"", "line\nbreak"},
    };
    // The text starts with the byte order mark, and the parser must drop it: otherwise the first
    // header field would not compare equal.
    std::string text(util::kUtf8Bom);
    for (const auto& row : rows) {
        util::appendCsvRow(text, row);
    }
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(util::parseCsv(text), rows);
}

} // namespace

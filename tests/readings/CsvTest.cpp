/*
 * Pins the text form of exported data: which fields are quoted, that written rows parse back
 * equal, and that numbers and times keep a fixed form.
 */
#include "readings/Csv.h"

#include <gtest/gtest.h>

#include <clocale>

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
        EXPECT_EQ(readings::csvField(text), field);
    }
}

TEST(Csv, RowsReadBackAsWritten)
{
    const std::vector<std::vector<std::string>> rows = {
        {"时间", "方向", "十六进制"},
        {"2026-12-31T09:00:00.000+00:00", "接收", "01 03 02 07 08 B8 12"},
        {"", "a,\"b\"", "line\nbreak"},
    };
    // The text begins with the byte order mark, so parseCsv() has to drop it, or the first header
    // would not compare equal.
    std::string text(readings::kUtf8Bom);
    for (const auto& row : rows) {
        readings::appendCsvRow(text, row);
    }
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_EQ(readings::parseCsv(text), rows);
}

TEST(Csv, NumbersIgnoreTheLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale() call may overwrite the string it returned.
    const std::string saved = before ? before : "C";
    // Where the German locale is installed this proves the point; elsewhere
    // the C locale still checks the form.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(readings::oneDecimal(180.0), "180.0");
    EXPECT_EQ(readings::oneDecimal(6553.5), "6553.5");
    EXPECT_EQ(readings::oneDecimal(-2.04), "-2.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Csv, IsoTimeCarriesMillisecondsAndOffset)
{
    const std::string text = readings::isoTime(1798708708123LL);
    // Date 10, T 1, time 8, milliseconds 4 and offset 6 make 29. The sign of the offset depends on
    // the local zone, so either is accepted.
    ASSERT_EQ(text.size(), 29U) << text;
    EXPECT_EQ(text.substr(19, 4), ".123");
    EXPECT_TRUE(text[23] == '+' || text[23] == '-');
    EXPECT_EQ(text[10], 'T');
}

} // namespace

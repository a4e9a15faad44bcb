/*
 * Checks what is made from a readings log: marks, which set the mean of recent readings against a
 * reference direction, and the CSV text of readings and marks. The CSV tests parse the text back
 * and compare fields, so they pin values and columns and leave quoting aside.
 */
#include "readings/Records.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

readings::Reading readingAt(std::int64_t monoMs, std::uint16_t raw)
{
    readings::Reading r;
    r.monoMs = monoMs;
    r.wallMs = 1'798'708'708'000LL + monoMs;
    r.station = 1;
    r.raw = raw;
    return r;
}

TEST(Marks, MeanOfTheRecentReadingsAgainstTheReferenceAcrossNorth)
{
    readings::ReadingsLog log;
    // 30.0 long before; then 359.0 and 1.0 (mean 0.0) and one out of range
    // within the last two seconds.
    for (const auto& [t, raw] : std::vector<std::pair<std::int64_t, std::uint16_t>>{
             {0, 300}, {9000, 3590}, {9500, 0xFFFF}, {10000, 10}}) {
        log.append(readingAt(t, raw));
    }
    struct Case
    {
        double reference;
        // Mean minus reference, folded into half turns: the mean 0.0 against 359 gives 1, not
        // -359, and against 180 gives -180.
        double error;
    };
    const Case cases[] = {{0, 0}, {1, -1}, {359, 1}, {2, -2}, {180, -180}, {90, -90}};
    for (const Case& c : cases) {
        const auto mark = readings::markAgainst(log, 8000, c.reference, 42);
        ASSERT_TRUE(mark);
        EXPECT_NEAR(mark->error, c.error, 1e-9) << c.reference;
        // The reading of 0xFFFF is recent enough but adds neither to the mean nor to this count.
        EXPECT_EQ(mark->readings, 2U);
        EXPECT_EQ(mark->wallMs, 42);
    }
    EXPECT_FALSE(readings::markAgainst(log, 10001, 0, 0)) << "no readings that recent";

    std::vector<readings::Mark> marks;
    for (double error : {1.5, -3.25, 2.0}) {
        marks.push_back({0, 0, 0, error, 1});
    }
    // The largest by size, given without its sign: -3.25 outweighs 2.0. No marks give no value,
    // rather than 0.
    EXPECT_DOUBLE_EQ(*readings::largestError(marks), 3.25);
    EXPECT_FALSE(readings::largestError({}));
}

TEST(Records, ReadingsAndMarksReadBackRowForRow)
{
    readings::ReadingsLog log;
    log.append(readingAt(0, 1234));
    auto withSecond = readingAt(50, 0xFFFF);
    withSecond.second = 77;
    log.append(withSecond);
    log.append(readingAt(100, 0));

    // The range is half open: from 1 up to 3 gives readings 1 and 2, and the header makes three
    // rows.
    const auto rows = util::parseCsv(readings::readingsCsv(log, 1, 3));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"时间", "站号", "寄存器1", "风向(度)", "状态", "寄存器2"}));
    // Out of range, the raw register is still written while the degrees stay empty, so no false
    // direction gets into the table.
    EXPECT_EQ(rows[1], (std::vector<std::string>{util::isoTime(withSecond.wallMs), "1", "65535", "",
                                                 "超出量程", "77"}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{util::isoTime(log.at(2).wallMs), "1", "0", "0.0",
                                                 "正常", ""}));

    // 89.96 is written as 90.0. The error -0.04 must come out as "0.0", where plain rounding to
    // one decimal would leave "-0.0".
    const readings::Mark marks[] = {{1'798'708'708'123LL, 90, 89.96, -0.04, 40},
                                    {1'798'708'709'000LL, 0, 359.0, -1.0, 40}};
    const auto markRows = util::parseCsv(readings::marksCsv(marks));
    ASSERT_EQ(markRows.size(), 3U);
    EXPECT_EQ(markRows[1], (std::vector<std::string>{util::isoTime(marks[0].wallMs), "90.0", "90.0",
                                                     "0.0", "40"}));
    EXPECT_EQ(markRows[2][3], "-1.0");
}

} // namespace

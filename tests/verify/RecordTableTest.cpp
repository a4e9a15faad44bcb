/*
 * Checks the two CSV forms of a verification record, both built from the shared sample record. The
 * first test turns the whole step table into bytes, parses it back and compares it cell by cell.
 * The second does the same for the single summary row, then joins that row to different existing
 * file contents and compares the exact bytes.
 */
#include "RecordSample.h"

#include "util/Csv.h"
#include "verify/RecordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(RecordCsv, TheTableRowForRow)
{
    const QByteArray csv = verify::recordCsv(sampleRecord());
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.contains("\r\n"));
    const Rows rows = util::parseCsv(csv.toStdString());
    // The σθ cells are copied from the output, so this comparison accepts whatever they hold and
    // the loop below checks their form. Hysteresis stands on the way back only: at 90 it is 0.55 -
    // (-2.97) = 3.52, while 0 has none because its return step was skipped.
    const Rows expected{
        {"步骤", "方向", "参考(度)", "均值(度)", "误差(度)", "σθ(度)", "读数个数", "超出量程",
         "结论", "回差(度)"},
        {"1", "顺", "0.0", "359.23", "-0.77", rows[1][5], "3", "0", "合格", ""},
        {"2", "顺", "90.0", "90.55", "0.55", rows[2][5], "2", "1", "合格", ""},
        {"3", "逆", "90.0", "87.03", "-2.97", rows[3][5], "3", "0", "超差", "3.52"},
        {"4", "逆", "0.0", "", "", "", "", "", "跳过", ""},
    };
    EXPECT_EQ(rows, expected);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(rows[i][5].size(), 4U) << "σθ with two decimals: " << rows[i][5];
    }
}

TEST(RecordSummary, OneLinePerRunUnderOneHeader)
{
    const verify::VerificationRecord record = sampleRecord(false);
    const QByteArray row = verify::summaryRow(record, "WX-2026_0042-20260501-014640.json");
    const Rows parsed = util::parseCsv(row.toStdString());
    ASSERT_EQ(parsed.size(), 1U);
    // The largest error is shown without its sign: step 3's -2.97 becomes 2.97.
    EXPECT_EQ(parsed[0],
              (std::vector<std::string>{verify::isoWithOffset(kSampleStartMs).toStdString(),
                                        "WX-2026/0042", "张工", "不合格", "2.97", "3.52",
                                        "WX-2026_0042-20260501-014640.json"}));
    EXPECT_TRUE(row.endsWith("\r\n"));

    const QByteArray header = verify::summaryHeader();
    struct Case
    {
        const char* name;
        QByteArray existing;
        QByteArray expected;
    };
    // The header goes in only when there is no content beyond a byte order mark, and an unended
    // last line is closed first, so the new row cannot run into it.
    const Case cases[] = {
        {"a new file", "", header + row},
        {"a file holding the byte order mark only", "\xEF\xBB\xBF", header + row},
        {"a file with runs", header + row, header + row + row},
        {"a last line left without its end", header + "x,y", header + "x,y\r\n" + row},
        {"a last line ended the Unix way", header + "x,y\n", header + "x,y\n" + row},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verify::withSummaryRow(c.existing, row), c.expected) << c.name;
    }
    EXPECT_EQ(util::parseCsv(header.toStdString()).front(),
              (std::vector<std::string>{"时间", "序列号", "校验员", "结论", "最大误差(度)",
                                        "最大回差(度)", "记录文件"}));
}

} // namespace

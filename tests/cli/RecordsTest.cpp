#include "cli/Records.h"
#include "cli/ReplyTimes.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(CliRecords, JsonEscapesStringsAndLeavesOutWhatIsAbsent)
{
    const struct
    {
        std::string text;
        const char* json;
    } strings[] = {
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\path", R"("C:\\path")"},
        {"two\nlines\r\t", R"("two\nlines\r\t")"},
        {std::string("nul\0bell\x07", 9), R"("nul\u0000bell\u0007")"},
        {"非法数据地址", R"("非法数据地址")"},
    };
    for (const auto& s : strings) {
        EXPECT_EQ(cli::jsonString(s.text), s.json);
    }

    const cli::Record record{
        {"seq", 12LL}, {"direction", cli::Fixed{359.96, 1}},      {"reply_ms", std::monostate{}},
        {"ok", true},  {"registers", cli::Values{{1, 65535}, 2}}, {"none", cli::Values{{}, 2}}};
    EXPECT_EQ(cli::jsonLine(record),
              "{\"seq\":12,\"direction\":360.0,\"ok\":true,\"registers\":[1,65535]}\n");
}

TEST(CliRecords, CsvKeepsOneColumnPerRegisterEvenWhenEmpty)
{
    const cli::Record answered{{"status", std::string("ok")},
                               {"direction", cli::Fixed{12.5, 1}},
                               {"registers", cli::Values{{125, 30000}, 2}}};
    const cli::Record failed{{"status", std::string("timeout, then \"more\"")},
                             {"direction", std::monostate{}},
                             {"registers", cli::Values{{}, 2}}};
    EXPECT_EQ(cli::csvHeader(answered), "status,direction,register0,register1\r\n");
    EXPECT_EQ(cli::csvRow(answered), "ok,12.5,125,30000\r\n");
    EXPECT_EQ(cli::csvRow(failed), "\"timeout, then \"\"more\"\"\",,,\r\n");
}

TEST(CliReplyTimes, QuantilesWithinAQuarterPercent)
{
    cli::ReplyTimes times;
    EXPECT_FALSE(times.quantileMs(0.5));
    // 1.00 to 100.00 ms in steps of 0.01 ms, shuffled by a stride.
    for (int i = 0; i < 9901; ++i) {
        const int k = (i * 7919) % 9901;
        times.add(std::chrono::microseconds(1000 + 10 * k));
    }
    EXPECT_EQ(times.count(), 9901U);
    const struct
    {
        double q;
        double ms;
    } rows[] = {{0.5, 50.5}, {0.99, 99.01}, {1.0, 100.0}, {0.0001, 1.0}};
    for (const auto& row : rows) {
        const auto got = times.quantileMs(row.q);
        ASSERT_TRUE(got);
        EXPECT_NEAR(*got, row.ms, row.ms * 0.0026) << row.q;
    }
}

} // namespace

/*
 * Pins the exact text that records turn into: JSON strings and lines, and a CSV header with its
 * rows, line endings and quoting included.
 */
#include "cli/Records.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(CliRecords, JsonEscapesStringsAndLeavesOutWhatIsAbsent)
{
    // The length 9 keeps the NUL and what follows it; built from the bare literal, the string
    // would end after "nul".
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

    // 359.96 at one decimal rounds up to 360.0, while the monostate and the empty register list
    // drop out together with their keys.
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
    // The width 2 keeps two register columns though no values came, so with the empty direction
    // three commas follow the status.
    const cli::Record failed{{"status", std::string("timeout, then \"more\"")},
                             {"direction", std::monostate{}},
                             {"registers", cli::Values{{}, 2}}};
    EXPECT_EQ(cli::csvHeader(answered), "status,direction,register0,register1\r\n");
    EXPECT_EQ(cli::csvRow(answered), "ok,12.5,125,30000\r\n");
    EXPECT_EQ(cli::csvRow(failed), "\"timeout, then \"\"more\"\"\",,,\r\n");
}

} // namespace

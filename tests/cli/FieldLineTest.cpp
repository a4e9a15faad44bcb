#include "cli/FieldLine.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace {

using namespace std::chrono_literals;

TEST(CliFieldLine, JsonEscapesStringsAndLeavesOutWhatIsAbsent)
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

    const cli::FieldLine record{
        {"seq", 12LL}, {"direction", cli::Fixed{359.96, 1}},      {"reply_ms", std::monostate{}},
        {"ok", true},  {"registers", cli::Values{{1, 65535}, 2}}, {"none", cli::Values{{}, 2}}};
    EXPECT_EQ(cli::jsonLine(record),
              "{\"seq\":12,\"direction\":360.0,\"ok\":true,\"registers\":[1,65535]}\n");
}

// Numbers come out exactly as the standard library's fixed notation writes
// them, ties and signs included, from the values a watch prints (tenths of a
// degree, reply times in nanoseconds as milliseconds) and from any others.
TEST(CliFieldLine, FixedTextWritesWhatTheLibraryWrites)
{
    const auto library = [](double value, int decimals) {
        char text[400];
        const auto result =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
        return std::string(text, result.ptr);
    };
    const struct
    {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.25, 1, "0.2"},       // an exact tie goes to even
        {0.75, 1, "0.8"},       //
        {2.5, 0, "2"},          //
        {0.15, 1, "0.1"},       // scaled, the product rounds to a tie the value is below
        {1.005, 2, "1.00"},     //
        {0.45, 1, "0.5"},       // and one the value is above
        {359.96, 1, "360.0"},   // a carry into a new digit
        {-0.04, 1, "-0.0"},     // the sign of a value that rounds to zero
        {-0.0, 1, "-0.0"},      //
        {-12.345, 2, "-12.35"}, //
        {7, 3, "7.000"},        //
        {1e20, 1, "100000000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::fixedText(c.value, c.decimals), c.text) << c.value;
        EXPECT_EQ(cli::fixedText(c.value, c.decimals), library(c.value, c.decimals)) << c.value;
    }
    for (double odd : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), -1e300, 4503599627370495.5}) {
        EXPECT_EQ(cli::fixedText(odd, 1), library(odd, 1)) << odd;
    }
    for (int tenths = -36000; tenths <= 36000; ++tenths) {
        const double degrees = tenths / 10.0;
        ASSERT_EQ(cli::fixedText(degrees, 1), library(degrees, 1)) << tenths;
    }
    for (std::int64_t ns = 0; ns < 3'000'000; ns += 997) {
        const double ms = static_cast<double>(ns) / 1e6;
        ASSERT_EQ(cli::fixedText(ms, 2), library(ms, 2)) << ns;
        ASSERT_EQ(cli::fixedText(ms, 3), library(ms, 3)) << ns;
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 200000; ++i) {
        const double value = spread(random);
        const int decimals = i % 7;
        ASSERT_EQ(cli::fixedText(value, decimals), library(value, decimals)) << value;
    }
}

TEST(CliFieldLine, CsvKeepsOneColumnPerRegisterEvenWhenEmpty)
{
    const cli::FieldLine answered{{"status", std::string("ok")},
                                  {"direction", cli::Fixed{12.5, 1}},
                                  {"registers", cli::Values{{125, 30000}, 2}}};
    const cli::FieldLine failed{{"status", std::string("timeout, then \"more\"")},
                                {"direction", std::monostate{}},
                                {"registers", cli::Values{{}, 2}}};
    EXPECT_EQ(cli::csvHeader(answered), "status,direction,register0,register1\r\n");
    EXPECT_EQ(cli::csvRow(answered), "ok,12.5,125,30000\r\n");
    EXPECT_EQ(cli::csvRow(failed), "\"timeout, then \"\"more\"\"\",,,\r\n");
}

} // namespace

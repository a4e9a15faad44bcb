/*
 * Checks how parseCommandLine turns the --master-... options into MasterSettings. Each table row
 * holds arguments and either the settings they must give or the exact message they must be refused
 * with; one test body handles both kinds, and a last test looks for the options in the help text.
 * The settings arrive in command->sensor.master, which stays empty when no master is asked for.
 */
#include "SimCommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// The simulator's options for the master it plays.
namespace {

using sim::MasterFault;
using sim::MasterSettings;
using namespace std::chrono_literals;

struct OptionsCase
{
    const char* name;
    // Only the options, with no program name in front. The views point at string literals, which
    // live for the whole run.
    std::vector<std::string_view> args;
    // Empty in two kinds of rows: no master asked for, and refused, where it is not compared.
    std::optional<MasterSettings> master;
    std::string error{}; // empty: taken
};

void PrintTo(const OptionsCase& c, std::ostream* out)
{
    *out << c.name;
}

class MasterOptions : public ::testing::TestWithParam<OptionsCase>
{
};

TEST_P(MasterOptions, AreTakenOrRefusedWithTheReason)
{
    const OptionsCase& c = GetParam();
    const sim::ParsedCommand parsed = sim::parseCommandLine(c.args);
    if (!c.error.empty()) {
        ASSERT_FALSE(parsed.command);
        EXPECT_EQ(parsed.error, c.error);
        return;
    }
    ASSERT_TRUE(parsed.command) << parsed.error;
    // Whole settings are compared, so an option left out must yield its field's default:
    // EveryAlone names the interval and nothing else.
    EXPECT_EQ(parsed.command->sensor.master, c.master);
}

// What count means depends on the function. In TooManyRegisters it is a number of registers, 1 to
// 125; for function 6 it is the value to write, so 500 passes in BroadcastWrite; function 5 takes
// just 0 or 0xFF00. A value may follow "=" or be the next argument, and a register may be in hex,
// 0x0010 giving 16. --master-fault can be repeated and keeps its order; without :N it strikes each
// exchange, as "exception" gives 1. Several refused values sit one step outside the limit: 9 ms,
// station 248, 126 registers.
INSTANTIATE_TEST_SUITE_P(
    Table, MasterOptions,
    ::testing::Values(
        OptionsCase{"None", {}, std::nullopt, ""},
        OptionsCase{"EveryAlone", {"--master-every", "100"}, MasterSettings{.every = 100ms}},
        OptionsCase{"EverySetting",
                    {"--master-every=250", "--master-station", "7", "--master-function", "4",
                     "--master-register", "0x0010", "--master-count", "2", "--master-fault",
                     "no-reply:5", "--master-fault", "reply-crc:7", "--master-fault", "exception",
                     "--master-fault", "request-crc:11"},
                    MasterSettings{.every = 250ms,
                                   .station = 7,
                                   .function = 0x04,
                                   .start = 0x10,
                                   .count = 2,
                                   .faults = {{MasterFault::NoReply, 5},
                                              {MasterFault::ReplyCrc, 7},
                                              {MasterFault::Exception, 1},
                                              {MasterFault::RequestCrc, 11}}}},
        OptionsCase{
            "BroadcastWrite",
            {"--master-station", "0", "--master-function", "6", "--master-register", "0x0A05",
             "--master-count", "500", "--master-every", "1000"},
            MasterSettings{
                .every = 1000ms, .station = 0, .function = 0x06, .start = 0x0A05, .count = 500}},
        OptionsCase{"WithoutItsInterval",
                    {"--master-station", "7"},
                    std::nullopt,
                    "the --master-... options need --master-every MS"},
        OptionsCase{"IntervalTooShort",
                    {"--master-every", "9"},
                    std::nullopt,
                    "--master-every: must be 10 to 60000 milliseconds"},
        OptionsCase{
            "NoInterval", {"--master-every"}, std::nullopt, "--master-every: needs a value"},
        OptionsCase{"StationBeyond247",
                    {"--master-every", "100", "--master-station", "248"},
                    std::nullopt,
                    "--master-station: must be a station 0 to 247 (0: a broadcast)"},
        OptionsCase{"FunctionOfAnotherForm",
                    {"--master-every", "100", "--master-function", "16"},
                    std::nullopt,
                    "--master-function: must be a function code 1 to 6"},
        OptionsCase{"TooManyRegisters",
                    {"--master-every", "100", "--master-count", "126"},
                    std::nullopt,
                    "--master-count: reads 1 to 125 registers"},
        OptionsCase{"NoRegisters",
                    {"--master-every", "100", "--master-count", "0"},
                    std::nullopt,
                    "--master-count: reads 1 to 125 registers"},
        OptionsCase{"CoilWrittenNeitherOnNorOff",
                    {"--master-every", "100", "--master-function", "5", "--master-count", "1"},
                    std::nullopt,
                    "--master-count: a coil is written 0 (off) or 0xFF00 (on)"},
        OptionsCase{"UnknownFault",
                    {"--master-every", "100", "--master-fault", "bad-crc"},
                    std::nullopt,
                    "--master-fault: unknown fault bad-crc: no-reply, request-crc, reply-crc or "
                    "exception"},
        OptionsCase{"FaultNeverStriking",
                    {"--master-every", "100", "--master-fault", "no-reply:0"},
                    std::nullopt,
                    "--master-fault: strikes every N-th exchange, N 1 to 1000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST under the same suite name: the table's tests are listed under Table/MasterOptions,
// so a filter on MasterOptions.* runs this one alone.
TEST(MasterOptions, AreInTheHelp)
{
    const std::string usage = sim::usageText();
    // The placeholders are part of the match, so the help has to show the form of the value too.
    for (const char* option :
         {"--master-every MS", "--master-station N", "--master-function F", "--master-register R",
          "--master-count N", "--master-fault KIND[:N]"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

} // namespace

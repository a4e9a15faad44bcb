#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using cli::Command;

cli::Parsed parse(std::vector<std::string_view> args,
                  cli::Defaults defaults = {.port = 4, .baud = std::nullopt})
{
    return cli::parseCommandLine(args, defaults);
}

// What the options turn into; bad values are refused in the program's own
// table of usage errors (CliUsageTest), through the real executable.
TEST(CliCommandLine, TakesOptionsBeforeAndAfterTheCommand)
{
    const auto parsed = parse({"--port=/dev/ttyUSB0", "watch", "--interval-ms", "50", "-v",
                               "--count=20", "--format", "csv", "--station", "247", "--baud",
                               "19200", "--retries", "3", "--function", "4", "--registers", "24"});
    ASSERT_TRUE(parsed.invocation) << parsed.error;
    const cli::Invocation& inv = *parsed.invocation;
    EXPECT_EQ(inv.command, Command::Watch);
    EXPECT_EQ(inv.port, "/dev/ttyUSB0");
    EXPECT_EQ(inv.interval, 50ms);
    EXPECT_EQ(inv.count, 20);
    EXPECT_EQ(inv.format, cli::Format::Csv);
    EXPECT_TRUE(inv.verbose);
    EXPECT_EQ(inv.station, 247);
    EXPECT_EQ(inv.baud, 19200);
    EXPECT_EQ(inv.retries, 3);
    EXPECT_EQ(inv.function, 4);
    EXPECT_EQ(inv.registers, 24);
    EXPECT_EQ(inv.timeout, 500ms);
}

TEST(CliCommandLine, DefaultsComeFromCommSetAndTheCommand)
{
    const auto read = parse({"read"}, {.port = 7, .baud = 4800});
    ASSERT_TRUE(read.invocation);
    EXPECT_EQ(read.invocation->port, "COM7");
    EXPECT_EQ(read.invocation->baud, 4800);
    EXPECT_EQ(read.invocation->station, 1);
    EXPECT_EQ(read.invocation->function, 3);

    const auto scan = parse({"scan"});
    ASSERT_TRUE(scan.invocation);
    EXPECT_EQ(scan.invocation->timeout, 100ms);
    EXPECT_EQ(scan.invocation->from, 1);
    EXPECT_EQ(scan.invocation->to, 247);
    EXPECT_EQ(scan.invocation->baud, 9600);
    EXPECT_EQ(parse({"scan", "--timeout-ms", "40"}).invocation->timeout, 40ms);

    // No comm.set and no --port: nothing to open.
    const auto nowhere = parse({"read"}, {});
    EXPECT_FALSE(nowhere.invocation);
    EXPECT_NE(nowhere.error.find("--port"), std::string::npos);
}

TEST(CliCommandLine, ValuesOfCoefficientAndAddress)
{
    EXPECT_EQ(parse({"coefficient", "60000"}).invocation->value, 60000);
    EXPECT_EQ(parse({"coefficient"}).invocation->value, std::nullopt);
    EXPECT_EQ(parse({"address", "35", "--station", "3"}).invocation->value, 35);
    EXPECT_EQ(parse({"--port", "com12", "address"}).invocation->port, "com12");
}

TEST(CliCommandLine, HelpWinsOverEverythingElse)
{
    const auto general = parse({"--station", "0", "-h"});
    EXPECT_FALSE(general.invocation);
    EXPECT_EQ(general.help, cli::helpText());
    EXPECT_EQ(parse({"scan", "--help"}).help, cli::helpText(Command::Scan));
}

} // namespace

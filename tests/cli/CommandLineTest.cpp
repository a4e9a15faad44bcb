/*
 * Hands lists of words to cli::parseCommandLine and checks the result, which holds an invocation
 * to run, an error with its exit code or a help text, and notes beside them. What the words leave
 * open comes from a cli::Defaults, either the fixed one of the parse() helper or one that
 * cli::commSetDefaults makes from the text of comm.set. Two later tests go on from there: one
 * passes parsed invocations to cli::shortestTimeout, the other holds the table of option ranges
 * against the help texts.
 */
#include "cli/CommandLine.h"
#include "cli/CommSetDefaults.h"
#include "cli/HelpText.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using cli::Command;

// The defaults are text, not numbers, and the port is a bare "4", so a test that names no port
// expects COM4. The words are views that own nothing: a string built at run time has to outlive
// the call, as literals do.
cli::Parsed parse(std::vector<std::string_view> args,
                  cli::Defaults defaults = {.port = "4", .baud = "9600"})
{
    return cli::parseCommandLine(args, defaults);
}

// What the options turn into; bad values are refused in the program's own
// table of usage errors (CliUsageTest), through the real executable.
TEST(CliCommandLine, TakesOptionsBeforeAndAfterTheCommand)
{
    // Values are given both as --name=value and as the word after the name, and --port stands
    // before the command, so neither the spelling nor the place may change the result.
    const auto parsed = parse({"--port=/dev/ttyUSB0",
                               "watch",
                               "--interval-ms",
                               "50",
                               "-v",
                               "--count=20",
                               "--format",
                               "csv",
                               "--station",
                               "247",
                               "--baud",
                               "19200",
                               "--retries",
                               "3",
                               "--function",
                               "4",
                               "--registers",
                               "24",
                               "--output",
                               "log.csv",
                               "--append",
                               "--no-header"});
    // Stops the test before the empty optional is dereferenced below. The text after << is built
    // only on failure, so error is not touched when parsing succeeded.
    ASSERT_TRUE(parsed.invocation) << parsed.error->message();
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
    // No word above sets the time-out, so this is the default for watch; scan starts from 100 ms
    // instead.
    EXPECT_EQ(inv.timeout, 500ms);
    EXPECT_EQ(inv.output, "log.csv");
    EXPECT_TRUE(inv.append);
    EXPECT_FALSE(inv.header);
    // Notes report a setting that was replaced, and with port and rate both given here there is
    // nothing to replace.
    EXPECT_TRUE(parsed.notes.empty());
}

// One pair of defaults goes in, but the command decides the rest, so the same option left out can
// mean different values for read and for scan.
TEST(CliCommandLine, DefaultsComeFromTheCommand)
{
    const auto read = parse({"read"});
    ASSERT_TRUE(read.invocation);
    EXPECT_EQ(read.invocation->port, "COM4");
    EXPECT_EQ(read.invocation->station, 1);
    EXPECT_EQ(read.invocation->function, 3);
    EXPECT_TRUE(read.invocation->header);

    const auto scan = parse({"scan"});
    ASSERT_TRUE(scan.invocation);
    EXPECT_EQ(scan.invocation->timeout, 100ms);
    EXPECT_EQ(scan.invocation->from, 1);
    // 1 to 247 is the whole range of addresses a single Modbus station can have, so a plain scan
    // covers them all.
    EXPECT_EQ(scan.invocation->to, 247);
    EXPECT_EQ(scan.invocation->baud, 9600);
    // A value given in words goes before the command's own default of 100 ms.
    EXPECT_EQ(parse({"scan", "--timeout-ms", "40"}).invocation->timeout, 40ms);
}

// comm.set is taken as the window takes it (a port MSComm accepts, 1 to
// 255; a rate of 0 is 9600), and what the window would quietly drop is
// named: a rate the sensor does not run at is replaced by 9600 with a note,
// a port number out of range refused as --port COM300 is.
TEST(CliCommandLine, VerifyTakesItsSettings)
{
    const auto given = parse({"verify",
                              "--serial",
                              "WX 0099",
                              "--operator=张工",
                              "--points",
                              "0,45,90",
                              "--one-way",
                              "--tolerance",
                              "2.5",
                              "--samples",
                              "20",
                              "--settle-ms",
                              "1500",
                              "--settle-deg",
                              "0.25",
                              "--interval-ms",
                              "200",
                              "--record-dir",
                              "/srv/records",
                              "--turntable-cmd",
                              "'/opt/turn table' --to {angle} {direction}"});
    ASSERT_TRUE(given.invocation) << given.error->message();
    const cli::VerifyOptions& v = given.invocation->verify;
    EXPECT_EQ(given.invocation->command, Command::Verify);
    EXPECT_EQ(v.serial, "WX 0099");
    EXPECT_EQ(v.operatorName, "张工");
    EXPECT_EQ(v.points, "0,45,90");
    // The flag is the negative of the field: --one-way clears bothWays, which is true when the
    // option is left out.
    EXPECT_FALSE(v.bothWays);
    EXPECT_DOUBLE_EQ(v.toleranceDeg, 2.5);
    EXPECT_EQ(v.samples, 20);
    EXPECT_EQ(v.settleMs, 1500);
    EXPECT_DOUBLE_EQ(v.settleDeg, 0.25);
    // The interval is shared with other commands and so sits in the invocation itself, not in its
    // VerifyOptions.
    EXPECT_EQ(given.invocation->interval, 200ms);
    EXPECT_EQ(v.recordDir, "/srv/records");
    // The option's single text is already cut into words here. The quotes keep the path with its
    // space together and are then dropped, while {angle} and {direction} stay as they are, since
    // their values are not known at parsing.
    EXPECT_EQ(v.turntable,
              (std::vector<std::string>{"/opt/turn table", "--to", "{angle}", "{direction}"}));

    const auto defaults = parse({"verify", "--serial", "WX 0099"});
    ASSERT_TRUE(defaults.invocation);
    const cli::VerifyOptions& d = defaults.invocation->verify;
    // The points are kept as text at this stage, not as a list of angles.
    EXPECT_EQ(d.points, "0-330/30");
    EXPECT_TRUE(d.bothWays);
    EXPECT_DOUBLE_EQ(d.toleranceDeg, 3.0);
    EXPECT_EQ(d.samples, 10);
    EXPECT_EQ(d.settleMs, 2000);
    EXPECT_DOUBLE_EQ(d.settleDeg, 0.5);
    EXPECT_EQ(defaults.invocation->interval, 100ms) << "verify polls faster than watch";
    EXPECT_FALSE(d.recordDir);
    EXPECT_TRUE(d.turntable.empty()) << "the operator turns the vane";
}

// A bad rate and a bad port are treated differently: "4,96000" still gives COM4, at 9600 and with
// a note, while "300,9600" is refused. Either complaint disappears when the command line gives
// that setting itself, as --baud 19200 and --port COM5 do.
TEST(CliCommandLine, PortAndRateOfCommSet)
{
    const struct
    {
        const char* content; // of comm.set; nullptr: no file
        std::vector<std::string_view> args;
        const char* port; // expected, or nullptr for a refusal
        int baud;
        const char* says; // in the note or the refusal; "" for neither
    } cases[] = {
        {"4,9600\r\n", {"read"}, "COM4", 9600, ""},
        {"7,4800\r\n", {"read"}, "COM7", 4800, ""},
        {" 12 , 19200 \r\n", {"read"}, "COM12", 19200, ""},
        {"3,0\r\n", {"read"}, "COM3", 9600, ""},
        {"4,96000\r\n", {"read"}, "COM4", 9600, "comm.set 的波特率 96000 无效"},
        {"4,1200\r\n", {"read"}, "COM4", 9600, "1200"},
        {"4,abc\r\n", {"read"}, "COM4", 9600, "abc"},
        {"4\r\n", {"read"}, "COM4", 9600, "没有给出波特率"},
        {"4,96000\r\n", {"--baud", "19200", "read"}, "COM4", 19200, ""},
        {"255,9600\r\n", {"read"}, "COM255", 9600, ""},
        {"300,9600\r\n", {"read"}, nullptr, 0, "串口号 300 无效，应为 1 到 255"},
        {"0,9600\r\n", {"read"}, nullptr, 0, "串口号 0 无效"},
        {"-4,9600\r\n", {"read"}, nullptr, 0, "串口号 -4 无效"},
        {"300,9600\r\n", {"--port", "COM5", "read"}, "COM5", 9600, ""},
        {"\x01\xFF\x7F,9600\r\n", {"read"}, nullptr, 0, "comm.set：已损坏"},
        {"", {"read"}, nullptr, 0, "--port：未指定串口"},
        {nullptr, {"read"}, nullptr, 0, "--port：未指定串口"},
    };
    for (const auto& c : cases) {
        // Calls the parser directly because the helper's defaults would supply port 4. A missing
        // file is an empty Defaults, which must end in the same refusal as an empty file.
        const cli::Defaults defaults =
            c.content ? cli::commSetDefaults(c.content) : cli::Defaults{};
        const auto parsed = cli::parseCommandLine(c.args, defaults);
        // A std::string must not be built from a null pointer, so the case without a file gets a
        // name of its own.
        const std::string name = c.content ? c.content : "(no file)";
        std::string said;
        for (const auto& note : parsed.notes) {
            said += note;
        }
        if (c.port == nullptr) {
            ASSERT_TRUE(parsed.error) << name;
            EXPECT_EQ(parsed.error->exitCode, cli::kBadUsage);
            // For a refusal the message is searched instead of the notes gathered above.
            said = parsed.error->message();
        } else {
            ASSERT_TRUE(parsed.invocation) << name << ": " << parsed.error->message();
            EXPECT_EQ(parsed.invocation->port, c.port) << name;
            EXPECT_EQ(parsed.invocation->baud, c.baud) << name;
        }
        // Searching for an empty text succeeds in any string, so a case that expects silence has
        // to compare for equality.
        if (std::string_view(c.says).empty()) {
            EXPECT_EQ(said, "") << name;
        } else {
            EXPECT_NE(said.find(c.says), std::string::npos) << name << ": " << said;
        }
    }
    // The same port named on the command line is refused in the same words.
    const auto named = parse({"--port", "COM300", "read"});
    ASSERT_TRUE(named.error);
    EXPECT_NE(named.error->message().find("COM300 无效，应为 COM1 到 COM255"), std::string::npos)
        << named.error->message();
}

TEST(CliCommandLine, ValuesOfCoefficientAddressAndFrame)
{
    // 60000 is beyond a signed 16-bit number and must come through whole. Without a number the
    // value stays empty, which keeps "none given" apart from 0.
    EXPECT_EQ(parse({"coefficient", "60000"}).invocation->value, 60000);
    EXPECT_EQ(parse({"coefficient"}).invocation->value, std::nullopt);
    EXPECT_EQ(parse({"address", "35", "--station", "3"}).invocation->value, 35);
    // A port that already has its prefix is kept as typed, in lower case too.
    EXPECT_EQ(parse({"--port", "com12", "address"}).invocation->port, "com12");
    // The CRC of 01 03 00 00 00 01 is 84 0A on the wire.
    EXPECT_EQ(parse({"send", "01 03 00 00 00 01"}).invocation->frame,
              (std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    // With --no-crc the last two bytes are the typed ones and nothing is appended, so both calls
    // give the same eight bytes. Digits may be grouped in any even number and written in lower
    // case.
    EXPECT_EQ(parse({"send", "--no-crc", "0103 0000 0001 840a"}).invocation->frame,
              (std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

// A frame that cannot be sent is refused in the words of the window's
// "发送帧…", and nothing is sent.
TEST(CliCommandLine, FramesThatCannotBeSent)
{
    std::string longest;
    // 255 bytes and the two of the CRC make 257, one more than a frame holds.
    for (int i = 0; i < 255; ++i) {
        longest += "00 ";
    }
    // Two more bytes reach the same 257 without a CRC. The table below only views both strings, so
    // they are declared before it.
    const std::string longer = longest + "00 00";
    const struct
    {
        std::vector<std::string_view> args;
        const char* says;
    } cases[] = {
        {{"send", "01 3G"}, "第 5 个字符“G”不是十六进制数字"},
        {{"send", "010"}, "从第 1 个字符起的数字个数为奇数"},
        {{"send", "   "}, "请输入要发送的报文"},
        {{"send", longest}, "报文共 257 字节（含 CRC），一帧最多 256 字节"},
        {{"send", "--no-crc", longer}, "报文共 257 字节，一帧最多 256 字节"},
    };
    for (const auto& c : cases) {
        const cli::Parsed parsed = parse(c.args);
        ASSERT_TRUE(parsed.error.has_value()) << c.args.back();
        EXPECT_EQ(parsed.error->exitCode, cli::kBadUsage);
        EXPECT_NE(parsed.error->why.find(c.says), std::string::npos) << parsed.error->why;
    }
}

// The request and its reply must fit in the time-out with room to spare:
// (8 + reply) bytes of ten bits at the rate, rounded up to a millisecond,
// and 10 ms.
TEST(CliCommandLine, ShortestTimeoutIsTheWireTimeAndAMargin)
{
    // A read's reply is 5 bytes and 2 for each register. One register gives 8 + 7 = 15 bytes, 150
    // bits at 9600 or 15.6 ms, rounded up to 16, and 26 with the margin. For coefficient the
    // 8-byte echo counts even when no value is given: 16 bytes, 16.7 ms, so 17 + 10 = 27.
    const struct
    {
        std::vector<std::string_view> args;
        long long shortest;
    } cases[] = {
        {{"read"}, 26},                                         // 15 bytes, 15.6 ms
        {{"--baud", "19200", "read"}, 18},                      // 7.8 ms
        {{"--baud", "4800", "read", "--registers", "24"}, 138}, // 61 bytes, 127.1 ms
        {{"watch", "--registers", "2"}, 28},                    // 17 bytes, 17.7 ms
        {{"scan"}, 26},
        {{"verify", "--serial", "A"}, 26},   // one register, or the coefficient
        {{"coefficient"}, 27},               // the write's 8-byte echo
        {{"send", "01 03 00 00 00 02"}, 28}, // its read's reply
        {{"send", "01 06 0A 05 03 E8"}, 24}, // 8 + the shortest reply, 5
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.args);
        ASSERT_TRUE(parsed.invocation) << c.args.front();
        EXPECT_EQ(cli::shortestTimeout(*parsed.invocation).count(), c.shortest) << c.args.back();
    }
}

TEST(CliCommandLine, HelpWinsOverEverythingElse)
{
    const auto general = parse({"--station", "0", "-h"});
    // Help leaves the invocation empty, so a caller has to look at help before it takes a missing
    // invocation for an error.
    EXPECT_FALSE(general.invocation);
    EXPECT_EQ(general.help, cli::helpText());
    EXPECT_EQ(parse({"scan", "--help"}).help, cli::helpText(Command::Scan));
}

// Every range of the option table is the one the help gives.
TEST(CliCommandLine, HelpGivesTheRangesOfTheOptionTable)
{
    std::string help = cli::helpText();
    // The commands are listed by hand: a new one has to be added here before its help text is
    // searched.
    for (Command command : {Command::Read, Command::Watch, Command::Coefficient, Command::Address,
                            Command::Scan, Command::Send, Command::Verify, Command::Listen}) {
        help += cli::helpText(command);
    }
    for (const cli::OptionRange& range : cli::optionRanges()) {
        // Must match the wording of the help to the letter, for example "1 到 247" for a range from
        // 1 to 247.
        const std::string text =
            std::to_string(range.lowest) + " 到 " + std::to_string(range.highest);
        EXPECT_NE(help.find(std::string(range.name)), std::string::npos) << range.name;
        EXPECT_NE(help.find(text), std::string::npos) << range.name << ": " << text;
    }
}

} // namespace

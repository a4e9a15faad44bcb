/*
 * Runs the real command-line program on command lines it must refuse, and checks what it prints
 * and returns. Every row of one table is run twice against the same simulated sensor, first as
 * plain text and then with JSON output, and the sensor's log must still be empty after the last
 * row. The help test needs no sensor: it looks for fixed pieces of text in the general help and in
 * that of single commands. The last test asks ldd which libraries the program loads.
 */
#include "CliRun.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One refused command line. Each string in says must occur somewhere in standard error, in
// whatever order, so a row can pin the option, the value given and the range without fixing the
// whole sentence.
struct UsageCase
{
    std::vector<std::string> args;
    std::vector<const char*> says; // the option and its allowed values
};

// Most ranges are tried one step outside a limit, such as 0 and 25 for 1 to 24. The timeout rows
// follow from the bytes on the wire at 10 bits each plus 10 ms, rounded up: a one-register read is
// 8 bytes out and 7 back, 15.6 ms at 9600 baud, hence 26, and 31.3 ms at 4800, hence 42; 24
// registers make 61 bytes, 127.1 ms at 4800, hence 138. In the frame rows 255 bytes and a two-byte
// CRC make 257, one too many, as do 257 bytes under --no-crc. The bad digit's position counts the
// spaces.
const UsageCase kUsage[] = {
    {{"--station", "0", "read"}, {"--station", "0", "1 到 247"}},
    {{"read", "--station", "248"}, {"--station", "248", "1 到 247"}},
    {{"read", "--station", "1.5"}, {"--station", "1.5", "1 到 247"}},
    {{"read", "--station"}, {"--station", "缺少值"}},
    {{"--baud", "1200", "read"}, {"--baud", "1200", "4800、9600、14400 或 19200"}},
    {{"--format", "xml", "read"}, {"--format", "xml", "text、json 或 csv"}},
    {{"--timeout-ms", "5", "read"}, {"--timeout-ms", "10 到 60000"}},
    {{"--retries", "11", "read"}, {"--retries", "0 到 10"}},
    {{"read", "--function", "6"}, {"--function", "3 或 4"}},
    {{"read", "--registers", "0"}, {"--registers", "1 到 24"}},
    {{"read", "--registers", "25"}, {"--registers", "1 到 24"}},
    {{"watch", "--interval-ms", "49"}, {"--interval-ms", "50 到 60000"}},
    {{"watch", "--interval-ms=60001"}, {"--interval-ms", "50 到 60000"}},
    {{"watch", "--count", "0"}, {"--count", "1 到 1000000000"}},
    {{"watch", "--duration", "-1"}, {"--duration", "1 到 2592000"}},
    {{"coefficient", "19"}, {"coefficient VALUE", "20 到 60000"}},
    {{"coefficient", "60001"}, {"coefficient VALUE", "20 到 60000"}},
    {{"coefficient", "-5"}, {"coefficient VALUE", "20 到 60000"}},
    {{"coefficient", "500", "600"}, {"多余的参数 600"}},
    {{"address", "0"}, {"address NEW", "1 到 35"}},
    {{"address", "36"}, {"address NEW", "1 到 35"}},
    {{"scan", "--from", "0"}, {"--from", "1 到 247"}},
    {{"scan", "--to", "248"}, {"--to", "1 到 247"}},
    {{"scan", "--from", "9", "--to", "3"}, {"--from：9 大于 --to 3"}},
    {{"read", "--count", "3"}, {"--count：只用于 watch"}},
    {{"watch", "--from", "3"}, {"--from：只用于 scan"}},
    {{"read", "--port", "COM0"}, {"--port", "COM1 到 COM255"}},
    {{"read", "--port", "COM300"}, {"--port", "COM300", "COM1 到 COM255"}},
    {{"read", "--bogus"}, {"--bogus：未知选项"}},
    {{"--verbose=1", "read"}, {"--verbose", "不带值"}},
    {{"frobnicate"}, {"未知命令 frobnicate"}},
    {{}, {"缺少命令"}},
    // Options that cannot go together, and values that are missing.
    {{"watch", "--count", "5", "--duration", "5"}, {"--count", "--duration", "不能同时使用"}},
    {{"--station", "read"}, {"--station：缺少值"}},
    {{"read", "--station", "--retries", "1"}, {"--station：缺少值"}},
    {{"read", "--append"}, {"--append", "--output"}},
    {{"read", "--no-header"}, {"--no-header", "--format csv"}},
    {{"read", "--output="}, {"--output", "缺少文件名"}},
    // Shorter than the request and its reply on the wire, and a margin.
    {{"read", "--timeout-ms", "20"}, {"--timeout-ms", "20 太短", "15.7 ms", "至少应为 26"}},
    {{"--baud", "4800", "read", "--registers", "24", "--timeout-ms", "137"},
     {"--timeout-ms", "137", "至少应为 138"}},
    {{"scan", "--timeout-ms", "25"}, {"--timeout-ms", "至少应为 26"}},
    // A frame of one's own.
    {{"send"}, {"send FRAME", "缺少"}},
    {{"send", "01 03 0G"}, {"send FRAME", "第 8 个字符“G”不是十六进制数字"}},
    {{"send", "01 03 00 00 00 01", "02"}, {"多余的参数 02"}},
    {{"send", std::string(2 * 255, 'A')},
     {"send FRAME", "报文共 257 字节（含 CRC），一帧最多 256 字节"}},
    {{"send", "--no-crc", std::string(2 * 257, 'A')}, {"报文共 257 字节，一帧最多 256 字节"}},
    {{"send", "01 03", "--station", "2"}, {"--station：只用于"}},
    {{"read", "--no-crc"}, {"--no-crc：只用于 send"}},
    // A verification's settings.
    {{"verify"}, {"--serial", "序列号"}},
    {{"verify", "--serial", " \t"}, {"--serial", "缺少传感器序列号"}},
    {{"verify", "--serial", "A", "--points", "0,90,45"}, {"--points", "45 不应排在 90 之后"}},
    {{"verify", "--serial", "A", "--points", "0-360/30"}, {"--points", "360"}},
    {{"verify", "--serial", "A", "--tolerance", "50"}, {"--tolerance", "50", "0.1 到 30"}},
    {{"verify", "--serial", "A", "--tolerance", "2,5"}, {"--tolerance", "2,5", "0.1 到 30"}},
    {{"verify", "--serial", "A", "--settle-deg", "0"}, {"--settle-deg", "0.1 到 10"}},
    {{"verify", "--serial", "A", "--samples", "0"}, {"--samples", "1 到 1000"}},
    {{"verify", "--serial", "A", "--settle-ms", "50"}, {"--settle-ms", "100 到 60000"}},
    {{"verify", "--serial", "A", "--interval-ms", "49"}, {"--interval-ms", "50 到 60000"}},
    {{"verify", "--serial", "A", "--interval-ms", "500"},
     {"--settle-ms", "每 500 ms 一个读数时，稳定时间 2000 ms 太短", "至少为 3000 ms"}},
    {{"verify", "--serial", "A", "--turntable-cmd", "turn 'x {angle}"},
     {"--turntable-cmd", "没有闭合"}},
    {{"verify", "--serial", "A", "--record-dir="}, {"--record-dir", "缺少文件夹"}},
    {{"verify", "--serial", "A", "--registers", "2"}, {"--registers：只用于 read 和 watch"}},
    {{"read", "--serial", "A"}, {"--serial：只用于 verify"}},
    {{"read", "--one-way"}, {"--one-way：只用于 verify"}},
    {{"verify", "--serial", "A", "now"}, {"多余的参数 now"}},
    // Listening sends nothing: nothing to time out, retry or show.
    {{"listen", "--timeout-ms", "100"}, {"--timeout-ms", "不用于 listen"}},
    {{"listen", "-v"}, {"-v", "不用于 listen"}},
    {{"listen", "--station", "3"}, {"--station：只用于"}},
    {{"listen", "--duration", "0"}, {"--duration", "1 到 2592000"}},
    // Every rate in turn: none of one's own, and time for the slowest.
    {{"scan", "--all-rates", "--baud", "9600"}, {"--baud", "--all-rates", "不能同时使用"}},
    {{"scan", "--all-rates", "--timeout-ms", "41"}, {"--timeout-ms", "4800 波特", "至少应为 42"}},
    {{"read", "--all-rates"}, {"--all-rates：只用于 scan"}},
};

// Every bad argument ends the program with exit code 2 and a message naming
// the option and what it allows, before any byte goes to the line. With
// --format json (wherever it stands) standard output has the same as one
// JSON object.
TEST(CliUsage, RefusesBadArgumentsAndSendsNothing)
{
    // Declared before the sensor, which is built on its path, so that it is destroyed after it.
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4);
    for (const UsageCase& c : kUsage) {
        // The working port comes first, so a row with a --port of its own gives the option a
        // second time, and the message must be about that later value.
        std::vector<std::string> args{"--port", sensor.linkPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Labels failures with the first and last argument. The row without arguments needs its
        // own label, since front() and back() are undefined on an empty vector.
        const std::string name = c.args.empty() ? "(none)" : c.args.front() + " " + c.args.back();
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, 2) << name;
        for (const char* says : c.says) {
            EXPECT_NE(run.err.find(says), std::string::npos) << name << ": " << run.err;
        }
        // In text mode the message goes to standard error alone, so a script reading standard
        // output gets nothing.
        EXPECT_EQ(run.out, "") << name;

        // Put in front of everything, so the row with --format xml now gives the option twice. The
        // refusal must still come out as JSON there, although the later value is the one refused.
        args.insert(args.begin(), {"--format", "json"});
        const CliRun json = runCli(args);
        EXPECT_EQ(json.exitCode, 2) << name;
        // Output that is not JSON parses to an empty object, whose missing keys read as "" and 0,
        // so the checks below fail instead of crashing.
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
        EXPECT_EQ(object["error"].toString(), "usage") << name << ": " << json.out;
        EXPECT_EQ(object["exit_code"].toInt(), 2) << name;
        // The sentence on standard error, word for word.
        const std::string message = object["message"].toString().toStdString();
        // Compares only the first line of standard error; further lines may follow it.
        EXPECT_EQ("wx7140d: " + message, json.err.substr(0, json.err.find('\n'))) << name;
        // The first line feed must also be the last character, which rules out a second line and a
        // missing end of line.
        EXPECT_EQ(json.out.find('\n'), json.out.size() - 1) << name << ": one line";
    }
    // Checked once for all rows: the log covers both runs of each, so a single request sent by one
    // of them fails here.
    EXPECT_TRUE(sensor.log().empty());
}

TEST(CliUsage, HelpSaysEveryCommandAndExitCode)
{
    const CliRun general = runCli({"--help"});
    EXPECT_EQ(general.exitCode, 0);
    // Entries such as "5  verify" include the two spaces between exit code and text, so a change
    // to that column's layout fails here too.
    for (const char* says :
         {"read",     "watch",       "coefficient", "address",     "scan",      "send",
          "listen",   "--all-rates", "--port",      "--baud",      "--station", "--format",
          "--output", "--append",    "--no-header", "-v",          "退出码",    "dialout",
          "超出量程", "verify",      "5  verify",   "6  标准输出", "7  verify"}) {
        EXPECT_NE(general.out.find(says), std::string::npos) << says;
    }
    // One expected string per row; scan has two rows because two of its options are looked for.
    const struct
    {
        const char* command;
        const char* says;
    } commands[] = {
        {"read", "--registers"},       {"watch", "--interval-ms"}, {"coefficient", "20 到 60000"},
        {"address", "1 到 35"},        {"scan", "--from"},         {"send", "--no-crc"},
        {"verify", "--turntable-cmd"}, {"scan", "--all-rates"},    {"listen", "--duration"}};
    for (const auto& c : commands) {
        // Neither a port nor the command's own arguments are given. Help must win over those
        // checks: a bare send or verify is refused with exit code 2 in the table above.
        const CliRun run = runCli({c.command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << c.command;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.command << ": " << run.out;
    }
}

// A program for headless benches: Qt Core and Serial Port, nothing of the GUI.
TEST(CliProgram, LinksNoGuiLibrary)
{
    // ldd also lists what the libraries themselves pull in, so a GUI library that comes in
    // indirectly is found as well.
    QProcess ldd;
    ldd.start("ldd", {WX_CLI_PROGRAM});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // These two must be present, which also shows that ldd gave a real list: on empty output the
    // two checks for absence would pass by themselves.
    EXPECT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_TRUE(libraries.contains("libQt6SerialPort")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
}

} // namespace

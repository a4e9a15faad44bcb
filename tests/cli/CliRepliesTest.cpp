/*
 * Takes each row of a shared table of replies through read, watch, scan and send, and checks what
 * every command prints, counts and returns for it. The fixture scripts the row's raw reply into a
 * peer, and the row's verdict then selects the expected status and exit code. The same reply can
 * count differently: a refused frame fails read and watch, yet shows scan that a station is there.
 * Two further tests use a simulated sensor to check that values outside the range are shown but
 * never treated as directions.
 */
#include "CliRun.h"
#include "ScriptedPeer.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"
#include "support/HexBytes.h"
#include "support/ReplyCases.h"

#include "util/Csv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object, so a malformed line shows up as missing fields
// in the caller's checks.
QJsonObject json(const std::string& line)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

// Only lines ended by a newline count: "a\nb" gives just "a", so output cut off in mid-line is not
// taken for a row.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        rows.push_back(text.substr(start, end - start));
    }
    return rows;
}

// What the command line makes of a refused reply: one whose CRC checks but
// which does not answer the request (its byte count) is told apart from one
// spoilt on the line.
const char* refusedStatus(const ReplyCase& c)
{
    // As a string_view the name is compared by its characters, not by its address.
    const std::string_view name = c.name;
    return name.starts_with("ByteCount") || name == "OneRegisterToTwo" ? "bad_reply" : "bad_crc";
}

// Builds the text from integers to avoid rounding: 1234 gives "123.4" and 5 gives "0.5". The value
// must not be negative, as -5 would give "0.-5".
std::string degrees(int tenths)
{
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

class CliReplies : public testing::TestWithParam<ReplyCase>
{
protected:
    void SetUp() override
    {
        m_link = (m_folder.path() / "COM4").string();
        m_peer.emplace(m_link, hex(GetParam().reply));
        // The register count has to follow the row's request, or the bytes the program sends would
        // not match the table.
        m_registers = GetParam().request == std::string_view(kReadTwo) ? "2" : "1";
    }

    CliRun run(std::vector<std::string> args)
    {
        // The short time-out keeps the rows that end in no answer quick.
        args.insert(args.begin(), {"--port", m_link, "--timeout-ms", "100"});
        return runCli(args);
    }

    // Declared before the peer so that the folder outlives it.
    TempFolder m_folder;
    std::string m_link;
    std::optional<ScriptedPeer> m_peer;
    std::string m_registers;
};

// read: the direction, out of range with its status, or the reason for
// having none; what asked is the request of the table.
TEST_P(CliReplies, Read)
{
    const ReplyCase& c = GetParam();
    using V = ReplyCase::Verdict;
    const CliRun text = run({"read", "--registers", m_registers});
    // Stops here when nothing was sent, because front() on an empty list is undefined.
    ASSERT_FALSE(m_peer->requests().empty());
    EXPECT_EQ(m_peer->requests().front(), hex(c.request));
    const CliRun asJson = run({"read", "--registers", m_registers, "--format", "json"});
    // In JSON a failure must also print a line to standard output, while text leaves it empty.
    // With no line at all, at() throws and the test fails.
    const QJsonObject object = json(linesOf(asJson.out).at(0));
    switch (c.verdict) {
    case V::Taken:
        EXPECT_EQ(text.exitCode, 0) << text.err;
        if (c.outOfRange) {
            // Only the start is compared, since a read of two registers prints more lines after
            // the direction.
            EXPECT_TRUE(text.out.starts_with("风向 超出量程（寄存器 0 为 " +
                                             std::to_string(c.value) + "）\n"))
                << text.out;
            EXPECT_EQ(object["status"].toString(), "out_of_range");
            EXPECT_FALSE(object.contains("direction")) << asJson.out;
        } else {
            EXPECT_TRUE(text.out.starts_with("风向 " + degrees(c.value) + "°\n")) << text.out;
            EXPECT_EQ(object["status"].toString(), "ok");
            // Exact comparison holds: dividing by 10.0 gives the double nearest to the decimal,
            // the same one that parsing "123.4" gives.
            EXPECT_EQ(object["direction"].toDouble(), c.value / 10.0);
        }
        break;
    case V::Exception:
        EXPECT_EQ(text.exitCode, 4);
        // For an exception row, value holds the exception code: 2 is looked for as "异常 02". The
        // fixed zero suits codes of one digit.
        EXPECT_NE(text.err.find("异常 0" + std::to_string(c.value)), std::string::npos) << text.err;
        EXPECT_EQ(object["error"].toString(), "exception");
        break;
    case V::Refused:
        EXPECT_EQ(text.exitCode, 1) << text.err;
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(object["error"].toString(), refusedStatus(c)) << asJson.out;
        if (std::string_view(refusedStatus(c)) == "bad_reply") {
            EXPECT_NE(text.err.find("应答字节数"), std::string::npos) << text.err;
        }
        break;
    case V::NotOurs:
        EXPECT_EQ(text.exitCode, 1) << text.err;
        EXPECT_NE(text.err.find("无应答"), std::string::npos) << text.err;
        EXPECT_EQ(object["error"].toString(), "timeout");
        break;
    }
}

// watch: each request's status, what the summary counts, and the exit code.
TEST_P(CliReplies, Watch)
{
    const ReplyCase& c = GetParam();
    using V = ReplyCase::Verdict;
    // The interval is longer than the 100 ms time-out, so an unanswered request is given up before
    // the next is due.
    const CliRun result = run({"watch", "--count", "2", "--interval-ms", "200", "--registers",
                               m_registers, "--format", "json"});
    const auto lines = linesOf(result.out);
    ASSERT_GE(lines.size(), 2U) << result.out << result.err;
    const char* status = "";
    // Stays 0 for a reply that was taken, even when its value is out of range.
    int exitCode = 0;
    switch (c.verdict) {
    case V::Taken:
        status = c.outOfRange ? "out_of_range" : "ok";
        break;
    case V::Exception:
        status = "exception";
        exitCode = 4;
        break;
    case V::Refused:
        status = refusedStatus(c);
        exitCode = 1;
        break;
    case V::NotOurs:
        status = "timeout";
        exitCode = 1;
        break;
    }
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    for (std::size_t i = 0; i < 2; ++i) {
        const QJsonObject line = json(lines[i]);
        EXPECT_EQ(line["status"].toString(), status) << lines[i];
        EXPECT_EQ(line.contains("direction"), c.verdict == V::Taken && !c.outOfRange) << lines[i];
    }
    QJsonObject summary;
    // Other messages may share standard error with the summary, so it is picked out by its first
    // key. If it is missing, the object stays empty and the count of sent requests fails.
    for (const std::string& line : linesOf(result.err)) {
        if (line.starts_with("{\"summary\"")) {
            summary = json(line);
        }
    }
    EXPECT_EQ(summary["sent"].toInt(), 2);
    // Exceptions and refused replies do not count as answered.
    EXPECT_EQ(summary["answered"].toInt(), c.verdict == V::Taken ? 2 : 0) << result.err;
    EXPECT_EQ(summary["out_of_range"].toInt(), c.outOfRange ? 2 : 0);
    EXPECT_EQ(summary.contains("direction_mean"), c.verdict == V::Taken && !c.outOfRange);
}

// scan: something answered at the station, unless the frame was another's.
TEST_P(CliReplies, Scan)
{
    const ReplyCase& c = GetParam();
    if (c.request != std::string_view(kReadOne)) {
        GTEST_SKIP() << "a scan asks for one register";
    }
    using V = ReplyCase::Verdict;
    const CliRun result = run({"scan", "--from", "1", "--to", "1", "--format", "json"});
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 1U) << result.out;
    const QJsonObject line = json(lines[0]);
    // Finding nobody still prints one JSON line, which carries the error instead of a station.
    if (c.verdict == V::NotOurs) {
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(line["error"].toString(), "none_found");
        return;
    }
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(line["station"].toInt(), 1);
    // The verdict is tested before outOfRange, which matters only for a reply that was taken.
    const char* status = c.verdict == V::Exception ? "exception"
                         : c.verdict == V::Refused ? refusedStatus(c)
                         : c.outOfRange            ? "out_of_range"
                                                   : "ok";
    EXPECT_EQ(line["status"].toString(), status) << lines[0];
    EXPECT_EQ(line.contains("direction"), c.verdict == V::Taken && !c.outOfRange) << lines[0];
}

// send: whatever came back, in hex with its meaning; the exit code says
// whether it was whole and not an exception.
TEST_P(CliReplies, Send)
{
    const ReplyCase& c = GetParam();
    const CliRun result = run({"send", "--no-crc", c.request});
    // Comparing the whole list also proves that the frame went out once, unchanged and without a
    // retry.
    EXPECT_EQ(m_peer->requests(), std::vector<std::vector<std::uint8_t>>{hex(c.request)});
    const auto lines = linesOf(result.out);
    ASSERT_EQ(lines.size(), 2U) << result.out << result.err;
    EXPECT_TRUE(lines[0].starts_with(std::string("发送  ") + c.request + "  请求：")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(std::string("接收  ") + c.reply + "  ")) << lines[1];
    // Whole by the length its own first bytes give, and its CRC checking
    // there: four bytes counted in a frame of seven is not.
    const std::string_view name = c.name;
    // These rows are known by name, so a new damaged reply in the table must be added here or it
    // will be expected to be whole.
    const bool whole =
        name != "BadCrc" && name != "CutShort" && name != "ByteCountFourInSevenBytes";
    // Damage is decided first, then the exception. A whole reply that read would refuse or ignore
    // still gives 0, because send only shows what came back.
    EXPECT_EQ(result.exitCode, !whole                                       ? 1
                               : c.verdict == ReplyCase::Verdict::Exception ? 4
                                                                            : 0)
        << result.err;
    EXPECT_NE(lines[1].find(whole ? "；CRC 正确；" : "；CRC "), std::string::npos) << lines[1];
}

// The row names become part of the test names, so they must be unique and valid in a test name.
INSTANTIATE_TEST_SUITE_P(SharedTable, CliReplies, testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sensor that alternates 180.0° with "no measurement": the readings out of
// range are printed with their status and left out of the circular mean and
// σθ, as the wind window leaves them out.
TEST(CliReadings, OutOfRangeReadingsAreShownAndLeftOutOfTheStatistics)
{
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4, {.directions = {1800, 0xFFFF}});
    const std::vector<std::string> port{"--port", sensor.linkPath()};
    // Options from the caller land between the port and the watch command, so this also checks
    // that --format is accepted ahead of the command.
    const auto watch = [&](std::vector<std::string> args) {
        args.insert(args.begin(), port.begin(), port.end());
        args.insert(args.end(), {"watch", "--count", "4", "--interval-ms", "50"});
        return runCli(args);
    };

    const CliRun asJson = watch({"--format", "json"});
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    const auto lines = linesOf(asJson.out);
    ASSERT_EQ(lines.size(), 4U) << asJson.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject line = json(lines[i]);
        EXPECT_EQ(line["status"].toString(), i % 2 == 0 ? "ok" : "out_of_range") << lines[i];
        EXPECT_EQ(line.contains("direction"), i % 2 == 0) << lines[i];
    }
    const QJsonObject summary = json(asJson.err);
    EXPECT_EQ(summary["answered"].toInt(), 4);
    EXPECT_EQ(summary["out_of_range"].toInt(), 2);
    EXPECT_EQ(summary["direction_mean"].toDouble(), 180.0);
    EXPECT_EQ(summary["direction_sigma"].toDouble(), 0.0);

    // The sensor goes on from where the last run stopped. Four readings are two full turns of the
    // pair, so each run starts at 180.0° again; an odd count would swap the expectations.
    const CliRun text = watch({});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("  2  超出量程（65535）  "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  3  180.0°  "), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("风向 圆平均 180.0°，σθ 0.0°（2 个读数，另有 2 个超出量程）"),
              std::string::npos)
        << text.err;

    const CliRun csv = watch({"--format", "csv"});
    const auto rows = util::parseCsv(csv.out);
    // The header and four readings. Row 2 is the second reading, whose direction must be empty
    // rather than a number.
    ASSERT_EQ(rows.size(), 5U) << csv.out;
    EXPECT_EQ(rows[2][2], "out_of_range");
    EXPECT_EQ(rows[2][3], "");
    EXPECT_EQ(rows[3][3], "180.0");
}

// The edge of the range, 3600, is no more a direction than 0xFFFF: never
// 360.0 nor folded onto 0.0.
TEST(CliReadings, FullCircleIsOutOfRange)
{
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4, {.directions = {3600, 3599}});
    const CliRun first = runCli({"--port", sensor.linkPath(), "read"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, "风向 超出量程（寄存器 0 为 3600）\n");
    // A second run takes the sensor's next value, 3599, the highest that is still a direction.
    const CliRun second = runCli({"--port", sensor.linkPath(), "read"});
    EXPECT_EQ(second.out, "风向 359.9°\n");
}

} // namespace

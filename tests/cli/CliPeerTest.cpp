/*
 * Starts the real program against a Modbus server and compares its exit code, standard output and
 * standard error with fixed expectations. The fixture gives each test its own folder, link and
 * server, and run() puts the port and station in front of the test's arguments. Readings are
 * expected on standard output, the watch summary and failure messages on standard error.
 */
#include "CliRun.h"
#include "PeerServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The program against a Modbus RTU server nobody here wrote (python3-pymodbus
// on a socat pseudo-terminal pair): what it reads and how it takes the
// server's refusals must hold for any correct server, not only for our own
// simulated sensor.
class CliPeer : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so no test dereferences m_server
        // while it is empty.
        if (const auto why = PeerServer::unavailable()) {
            GTEST_SKIP() << *why;
        }
        m_link = (m_folder.path() / "COM4").string();
        // Direction 2345 is in tenths of a degree, hence the 234.5 expected below.
        m_server.emplace(m_link,
                         PeerServer::Options{.station = 3, .direction = 2345, .registers = 20});
    }

    CliRun run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--port", m_link, "--station", "3"});
        return runCli(args);
    }

    // Members are destroyed in reverse order, so the server goes before the folder that holds its
    // link.
    TempFolder m_folder;
    std::string m_link;
    std::optional<PeerServer> m_server;
};

TEST_F(CliPeer, ReadsTheDirectionAndRegisters)
{
    const CliRun text = run({"read"});
    EXPECT_EQ(text.exitCode, 0) << text.err << m_server->output();
    EXPECT_EQ(text.out, "风向 234.5°\n");

    const CliRun json = run({"read", "--function", "4", "--registers", "6", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "{\"station\":3,\"function\":4,\"status\":\"ok\",\"direction\":234.5,"
                        "\"registers\":[2345,101,102,103,104,1000]}\n");
}

TEST_F(CliPeer, WatchesTwentyReadings)
{
    const CliRun watch = run({"watch", "--count", "20", "--interval-ms", "50", "--format", "json"});
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    const auto lines = watch.lines();
    ASSERT_EQ(lines.size(), 20U) << watch.out;
    for (const std::string& line : lines) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_EQ(object["status"].toString(), "ok") << line;
        EXPECT_EQ(object["direction"].toDouble(), 234.5) << line;
    }
    // The whole of standard error is parsed as one object, so a stray extra line would leave the
    // summary empty and fail the counts.
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(watch.err)).object();
    EXPECT_EQ(summary["sent"].toInt(), 20);
    EXPECT_EQ(summary["answered"].toInt(), 20);
    EXPECT_EQ(summary["direction_mean"].toDouble(), 234.5);
}

TEST_F(CliPeer, NoAnswerForAStationItDoesNotServe)
{
    // run() has already given station 3; the later option must win, as the message naming station
    // 9 shows.
    const CliRun result = run({"read", "--station", "9", "--timeout-ms", "200"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("站号 9：无应答（超时 200 ms）"), std::string::npos) << result.err;
}

TEST_F(CliPeer, ExceptionForARegisterItDoesNotHold)
{
    // One register more than the 20 the server holds.
    const CliRun result = run({"read", "--registers", "21"});
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_NE(result.err.find("异常 02（非法数据地址）"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

} // namespace

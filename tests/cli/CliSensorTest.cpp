#include "CliRun.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "link/Crc16.h"
#include "util/Csv.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

Bytes hex(const char* text)
{
    Bytes out;
    for (std::string_view rest = text; !rest.empty();) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(rest.substr(0, 2)), nullptr, 16)));
        rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
    }
    return out;
}

Bytes sealed(Bytes body)
{
    const std::uint16_t crc = rtu::modbusCrc(body);
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    return body;
}

QJsonObject json(const std::string& line)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

// The program left running on a line, its output gathered as it comes.
class Running
{
public:
    Running(const std::string& port, QStringList args)
    {
        args.prepend(QString::fromStdString(port));
        args.prepend(QStringLiteral("--port"));
        process.start(WX_CLI_PROGRAM, args);
    }

    // Waits until what it printed so far satisfies `done`.
    bool printedUntil(const std::function<bool(const QByteArray&)>& done, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&] {
                out += process.readAllStandardOutput();
                return done(out);
            },
            ms);
    }

    // Ctrl-C, then the end: false when it does not end.
    bool interrupt()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        if (!process.waitForFinished(10000)) {
            return false;
        }
        out += process.readAllStandardOutput();
        return true;
    }

    QString err() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
    QByteArray out;
};

// A simulated sensor linked as COM4 in a folder of its own.
class CliSensor : public testing::Test
{
protected:
    void start(sim::SensorOptions options = {.direction = 1234})
    {
        m_sensor.emplace(m_folder.path(), 4, options);
    }

    CliRun run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--port", m_sensor->linkPath()});
        return runCli(args);
    }

    // Every request the sensor heard, in order: its own and other stations'.
    std::vector<Bytes> requests() const
    {
        std::vector<Bytes> out;
        for (const sim::Exchange& entry : m_sensor->log()) {
            const bool heard = entry.kind == sim::Exchange::Kind::Request ||
                               (entry.kind == sim::Exchange::Kind::Ignored &&
                                entry.note.starts_with("for address"));
            if (heard) {
                out.push_back(entry.bytes);
            }
        }
        return out;
    }

    TempFolder m_folder;
    std::optional<sim::SimulatedSensor> m_sensor;
};

struct ReadCase
{
    const char* name;
    std::uint8_t station;
    std::vector<std::string> args;
    const char* request;
    // Raw values expected with more than one register; kAny for the pulse
    // time, which the sensor changes with every read.
    std::vector<long long> registers;
    // The reply comes at the wire speed of 9600 baud, not all at once.
    bool paced = false;
};

constexpr long long kAny = -1;

bool same(long long expected, long long value)
{
    return expected == kAny ? value >= 10000 && value <= 50000 : value == expected;
}

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReadCase kReads[] = {
    {"holding", 1, {"read"}, "01 03 00 00 00 01 84 0A", {}},
    {"inputSix",
     1,
     {"read", "--function", "4", "--registers", "6"},
     "01 04 00 00 00 06 70 08",
     {1234, kAny, 0, 0, 0, 1000}},
    {"otherStation",
     7,
     {"--station", "7", "read", "--registers", "2"},
     "07 03 00 00 00 02 C4 6D",
     {1234, kAny}},
    {"holdingPaced", 1, {"read"}, "01 03 00 00 00 01 84 0A", {}, true},
    {"inputSixPaced",
     1,
     {"read", "--function", "4", "--registers", "6"},
     "01 04 00 00 00 06 70 08",
     {1234, kAny, 0, 0, 0, 1000},
     true},
};

class CliRead : public CliSensor, public testing::WithParamInterface<ReadCase>
{
};

// The same reading in each format: the request bytes on the line, the value
// printed, the exit code.
TEST_P(CliRead, PrintsTheDirectionInEveryFormat)
{
    const ReadCase& c = GetParam();
    start({.address = c.station, .direction = 1234, .pace = c.paced});
    const std::size_t n = c.registers.empty() ? 1 : c.registers.size();

    for (const char* format : {"text", "json", "csv"}) {
        m_sensor->clearLog();
        auto args = c.args;
        args.insert(args.end(), {"--format", format});
        const CliRun result = run(args);
        ASSERT_EQ(result.exitCode, 0) << format << ": " << result.err;
        EXPECT_EQ(requests(), std::vector<Bytes>{hex(c.request)}) << format;
        const auto lines = result.lines();
        const std::string_view f = format;
        if (f == "text") {
            ASSERT_EQ(lines.size(), c.registers.empty() ? 1U : 1 + n) << result.out;
            EXPECT_EQ(lines[0], "风向 123.4°");
            for (std::size_t i = 0; i < c.registers.size(); ++i) {
                const std::string label = "寄存器 " + std::to_string(i) + "  ";
                ASSERT_TRUE(lines[1 + i].starts_with(label)) << lines[1 + i];
                EXPECT_TRUE(same(c.registers[i], std::stoll(lines[1 + i].substr(label.size()))))
                    << lines[1 + i];
            }
        } else if (f == "json") {
            ASSERT_EQ(lines.size(), 1U) << result.out;
            const QJsonObject object = json(lines[0]);
            EXPECT_EQ(object["direction"].toDouble(), 123.4);
            EXPECT_EQ(object["status"].toString(), "ok");
            EXPECT_EQ(object["station"].toInt(), c.station);
            const QJsonArray values = object["registers"].toArray();
            ASSERT_EQ(static_cast<std::size_t>(values.size()), c.registers.size());
            for (std::size_t i = 0; i < c.registers.size(); ++i) {
                EXPECT_TRUE(same(c.registers[i], values[static_cast<qsizetype>(i)].toInteger()));
            }
        } else {
            const auto rows = util::parseCsv(result.out);
            ASSERT_EQ(rows.size(), 2U) << result.out;
            std::vector<std::string> header{"station", "function", "status", "direction"};
            for (std::size_t i = 0; i < c.registers.size(); ++i) {
                header.push_back("register" + std::to_string(i));
            }
            EXPECT_EQ(rows[0], header);
            EXPECT_EQ(rows[1][2], "ok");
            EXPECT_EQ(rows[1][3], "123.4");
            for (std::size_t i = 0; i < c.registers.size(); ++i) {
                EXPECT_TRUE(same(c.registers[i], std::stoll(rows[1][4 + i]))) << rows[1][4 + i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, CliRead, testing::ValuesIn(kReads));

TEST_F(CliSensor, WatchPrintsEachReadingThenTheSummary)
{
    start();
    const CliRun jsonRun =
        run({"watch", "--interval-ms", "50", "--count", "5", "--format", "json"});
    ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.err;
    EXPECT_EQ(requests(), std::vector<Bytes>(5, hex("01 03 00 00 00 01 84 0A")));
    const auto lines = jsonRun.lines();
    ASSERT_EQ(lines.size(), 5U) << jsonRun.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject object = json(lines[i]);
        EXPECT_EQ(object["seq"].toInt(), static_cast<int>(i + 1));
        EXPECT_EQ(object["status"].toString(), "ok");
        EXPECT_EQ(object["direction"].toDouble(), 123.4);
        EXPECT_GT(object["reply_ms"].toDouble(), 0);
        EXPECT_TRUE(QDateTime::fromString(object["time"].toString(), Qt::ISODateWithMs).isValid());
    }
    const QJsonObject summary = json(jsonRun.err);
    EXPECT_EQ(summary["sent"].toInt(), 5);
    EXPECT_EQ(summary["answered"].toInt(), 5);
    EXPECT_EQ(summary["timeouts"].toInt(), 0);
    EXPECT_EQ(summary["direction_mean"].toDouble(), 123.4);
    EXPECT_EQ(summary["direction_sigma"].toDouble(), 0.0);
    EXPECT_GT(summary["reply_ms_p99"].toDouble(), 0);

    const CliRun csvRun = run(
        {"watch", "--interval-ms", "50", "--count", "3", "--format", "csv", "--registers", "2"});
    ASSERT_EQ(csvRun.exitCode, 0) << csvRun.err;
    // The header first; a byte order mark only starts a file of its own.
    EXPECT_TRUE(csvRun.out.starts_with("time,seq,"));
    const auto rows = util::parseCsv(csvRun.out);
    ASSERT_EQ(rows.size(), 4U) << csvRun.out;
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"time", "seq", "status", "direction", "reply_ms",
                                        "exception", "exception_name", "register0", "register1"}));
    EXPECT_EQ(rows[3][1], "3");
    EXPECT_EQ(rows[3][2], "ok");
    EXPECT_EQ(rows[3][3], "123.4");
    EXPECT_EQ(rows[3][7], "1234");
    EXPECT_NE(csvRun.err.find("已发送 3，应答 3"), std::string::npos) << csvRun.err;
    EXPECT_NE(csvRun.err.find("圆平均 123.4°，σθ 0.0°"), std::string::npos) << csvRun.err;

    const CliRun textRun = run({"watch", "--interval-ms", "50", "--count", "2"});
    ASSERT_EQ(textRun.exitCode, 0) << textRun.err;
    ASSERT_EQ(textRun.lines().size(), 2U);
    EXPECT_NE(textRun.lines()[1].find("  2  123.4°  "), std::string::npos) << textRun.out;
}

// Ctrl-C ends a watch with no count cleanly: what was read, and the summary.
TEST_F(CliSensor, WatchStopsOnCtrlCWithItsSummary)
{
    start();
    Running watch(m_sensor->linkPath(), {"watch", "--interval-ms", "50", "--format", "csv"});
    ASSERT_TRUE(watch.process.waitForStarted());
    ASSERT_TRUE(watch.printedUntil([](const QByteArray& out) { return out.count('\n') >= 4; }));
    ASSERT_TRUE(watch.interrupt());
    EXPECT_EQ(watch.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(watch.process.exitCode(), 0);
    const QString err = watch.err();
    const auto rows = util::parseCsv(watch.out.toStdString());
    ASSERT_GE(rows.size(), 4U);
    const QString answered = QStringLiteral("应答 %1，").arg(rows.size() - 1);
    EXPECT_TRUE(err.contains(answered)) << err.toStdString();
}

// A pipe gets a slow watch's reading long before the next poll: no later
// line comes to push it out, the program must flush it on its own.
TEST_F(CliSensor, SlowWatchLinesReachAPipeBeforeTheNextPoll)
{
    start();
    Running watch(m_sensor->linkPath(), {"watch", "--interval-ms", "60000"});
    ASSERT_TRUE(watch.process.waitForStarted());
    EXPECT_TRUE(watch.printedUntil([](const QByteArray& out) { return out.contains('\n'); }, 30000))
        << "nothing on the pipe 30 s after the first reading";
    EXPECT_NE(watch.out.indexOf("123.4°"), -1) << watch.out.toStdString();
    ASSERT_TRUE(watch.interrupt());
    EXPECT_EQ(watch.process.exitCode(), 0);
}

// An adapter pulled mid-watch: the program says so, sums up what it read and
// ends with the port's exit code, good readings before or not, instead of
// polling a dead line. The request that failed on the port is not counted as
// sent.
TEST_F(CliSensor, WatchEndsWhenTheLineGoes)
{
    start();
    QProcess process;
    process.start(WX_CLI_PROGRAM, {"--port", QString::fromStdString(m_sensor->linkPath()), "watch",
                                   "--interval-ms", "50", "--format", "json"});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sensor->log().size() >= 6; }, 20000));
    m_sensor->dropLine();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(err.contains("出错")) << err.toStdString();
    const QJsonObject summary = json(err.trimmed().split('\n').last().toStdString());
    EXPECT_GE(summary["answered"].toInt(), 3);
    EXPECT_EQ(summary["sent"].toInt(), summary["answered"].toInt() + summary["timeouts"].toInt() +
                                           summary["bad_crc"].toInt() +
                                           summary["bad_reply"].toInt() +
                                           summary["exceptions"].toInt());
    // The lines read, then what failed, for a script reading JSON.
    const auto out = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_GE(out.size(), 4);
    EXPECT_EQ(json(out[0].toStdString())["status"].toString(), "ok");
    const QJsonObject error = json(out.last().toStdString());
    EXPECT_EQ(error["error"].toString(), "port_lost");
    EXPECT_EQ(error["exit_code"].toInt(), 3);
}

TEST_F(CliSensor, CoefficientIsReadAndWrittenWithItsReadBack)
{
    start();
    const CliRun readRun = run({"coefficient"});
    ASSERT_EQ(readRun.exitCode, 0) << readRun.err;
    EXPECT_EQ(readRun.out, "量程系数 1000\n");
    EXPECT_EQ(requests(), std::vector<Bytes>{hex("01 03 00 05 00 01 94 0B")});

    m_sensor->clearLog();
    const CliRun writeRun = run({"coefficient", "500", "--format", "json", "--function", "4"});
    ASSERT_EQ(writeRun.exitCode, 0) << writeRun.err;
    EXPECT_EQ(requests(),
              (std::vector<Bytes>{hex("01 06 0A 05 01 F4 9A 04"), hex("01 04 00 05 00 01 21 CB")}));
    const QJsonObject object = json(writeRun.lines().at(0));
    EXPECT_EQ(object["coefficient"].toInt(), 500);
    EXPECT_EQ(object["written"].toBool(), true);
    EXPECT_EQ(m_sensor->rangeCoefficient(), 500);

    const CliRun csvRun = run({"coefficient", "--format", "csv"});
    EXPECT_EQ(util::parseCsv(csvRun.out),
              (std::vector<std::vector<std::string>>{{"station", "coefficient", "written"},
                                                     {"1", "500", "false"}}));
}

TEST_F(CliSensor, AddressIsQueriedAndChangedWithConfirmation)
{
    start();
    const CliRun query = run({"address", "--station", "9"});
    ASSERT_EQ(query.exitCode, 0) << query.err;
    EXPECT_EQ(query.out, "地址 1\n");
    EXPECT_EQ(requests(), std::vector<Bytes>{hex("FA 25 02 00 00 01 99 FE")});

    m_sensor->clearLog();
    const CliRun change = run({"address", "7", "--format", "json"});
    ASSERT_EQ(change.exitCode, 0) << change.err;
    EXPECT_EQ(requests(),
              (std::vector<Bytes>{hex("01 06 0B 00 00 07 CA 2C"), hex("07 03 00 00 00 01 84 6C")}));
    const QJsonObject object = json(change.lines().at(0));
    EXPECT_EQ(object["old"].toInt(), 1);
    EXPECT_EQ(object["address"].toInt(), 7);
    EXPECT_EQ(object["confirmed"].toBool(), true);
    EXPECT_EQ(m_sensor->address(), 7);

    const CliRun text = run({"--station", "7", "address", "3"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, "地址 7 → 3（已在 3 确认）\n");
}

struct FailureCase
{
    const char* name;
    sim::SensorOptions sensor;
    std::vector<std::string> args;
    int exitCode;
    std::size_t requests;
    const char* says;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

const FailureCase kFailures[] = {
    {"silent",
     {.fault = {.kind = sim::Fault::Silence}},
     {"read", "--timeout-ms", "100"},
     1,
     1,
     "无应答（超时 100 ms）"},
    {"silentWithRetries",
     {.fault = {.kind = sim::Fault::Silence}},
     {"read", "--timeout-ms", "100", "--retries", "2"},
     1,
     3,
     "共试 3 次"},
    {"badCrc", {.fault = {.kind = sim::Fault::BadCrc}}, {"read"}, 1, 1, "CRC 错误"},
    {"badCrcWithRetries",
     {.fault = {.kind = sim::Fault::BadCrc}},
     {"coefficient", "--retries", "1"},
     1,
     2,
     "共试 2 次"},
    {"exception",
     {.registerLimit = 2},
     {"read", "--registers", "3"},
     4,
     1,
     "异常 02（非法数据地址）"},
    // Paced, the rest of a reply is waited for by its wire time: an
    // exception still ends at its fifth byte, and a reply cut short is
    // damaged once the line stays quiet.
    {"exceptionPaced",
     {.registerLimit = 2, .pace = true},
     {"read", "--registers", "3"},
     4,
     1,
     "异常 02（非法数据地址）"},
    {"shortPaced",
     {.pace = true, .fault = {.kind = sim::Fault::ShortReply}},
     {"read"},
     1,
     1,
     "应答损坏"},
    {"noSensorAtNewAddress",
     {.fault = {.kind = sim::Fault::Silence}},
     {"address", "5", "--timeout-ms", "50"},
     1,
     // The change, then the confirmation read tried three times.
     4,
     "未能确认"},
};

class CliFailure : public CliSensor, public testing::WithParamInterface<FailureCase>
{
};

TEST_P(CliFailure, SaysWhatWentWrong)
{
    const FailureCase& c = GetParam();
    start(c.sensor);
    const CliRun result = run(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(requests().size(), c.requests);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, CliFailure, testing::ValuesIn(kFailures));

// A bad CRC that a retry gets past: every second reply is spoilt, and the
// first of this run is the sensor's second.
TEST_F(CliSensor, RetryGetsPastABadCrc)
{
    start({.direction = 1234, .fault = {.kind = sim::Fault::BadCrc, .every = 2}});
    ASSERT_EQ(run({"read"}).exitCode, 0);
    m_sensor->clearLog();
    const CliRun result = run({"read", "--retries", "1", "-v"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "风向 123.4°\n");
    EXPECT_EQ(requests().size(), 2U);
    EXPECT_NE(result.err.find("CRC 错误"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("发送  01 03 00 00 00 01 84 0A  "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("接收（损坏）"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("；CRC 正确"), std::string::npos) << result.err;
}

// Two sensors on one line and nothing else: a scan finds exactly those two,
// asking every station once, in order.
TEST_F(CliSensor, ScanFindsTheSensorsOnTheLine)
{
    start({.address = 3, .moreStations = {50}, .direction = 900});
    const CliRun result =
        run({"scan", "--from", "1", "--to", "60", "--timeout-ms", "50", "--format", "json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 60U);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_EQ(asked[i], sealed({static_cast<std::uint8_t>(i + 1), 0x03, 0, 0, 0, 1}));
    }
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 2U) << result.out;
    EXPECT_EQ(json(lines[0])["station"].toInt(), 3);
    EXPECT_EQ(json(lines[1])["station"].toInt(), 50);
    EXPECT_EQ(json(lines[1])["status"].toString(), "ok");
    EXPECT_EQ(json(lines[1])["direction"].toDouble(), 90.0);
    EXPECT_NE(result.err.find("找到 2 个站（3、50）"), std::string::npos) << result.err;
    // Not a terminal: progress as plain lines.
    EXPECT_NE(result.err.find("已扫描 60/60"), std::string::npos) << result.err;

    const CliRun text = run({"scan", "--from", "2", "--to", "4"});
    EXPECT_EQ(text.out, "站号 3  风向 90.0°\n");
    const CliRun none = run({"scan", "--from", "4", "--to", "5"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
}

// A sensor of unknown address and rate: the range at every rate in turn,
// each station found with the rate it answered at, and nothing else.
TEST_F(CliSensor, ScanOverEveryRateFindsTheSensorAtItsAddressAndRate)
{
    start({.address = 17, .direction = 900, .lineRate = 19200});
    const CliRun result = run({"scan", "--all-rates", "--from", "16", "--to", "18", "--timeout-ms",
                               "50", "--format", "json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 1U) << result.out;
    const QJsonObject found = json(lines[0]);
    EXPECT_EQ(found["station"].toInt(), 17);
    EXPECT_EQ(found["rate"].toInt(), 19200);
    EXPECT_EQ(found["direction"].toDouble(), 90.0);
    // Understood only at its own rate, where each station was asked once.
    EXPECT_EQ(requests(),
              (std::vector<Bytes>{sealed({16, 0x03, 0, 0, 0, 1}), sealed({17, 0x03, 0, 0, 0, 1}),
                                  sealed({18, 0x03, 0, 0, 0, 1})}));
    EXPECT_NE(result.err.find("已扫描 12/12"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("找到 1 个站（17 在 19200 波特）"), std::string::npos) << result.err;

    const CliRun text =
        run({"scan", "--all-rates", "--from", "17", "--to", "17", "--timeout-ms", "50"});
    EXPECT_EQ(text.out, "站号 17  19200 波特  风向 90.0°\n");
}

TEST_F(CliSensor, ScanStopsOnCtrlCWithWhatItFound)
{
    start({.address = 2, .direction = 900});
    Running scan(m_sensor->linkPath(), {"scan", "--format", "csv"});
    ASSERT_TRUE(scan.process.waitForStarted());
    ASSERT_TRUE(scan.printedUntil([](const QByteArray& out) { return out.contains("\n2,"); }));
    ASSERT_TRUE(scan.interrupt());
    EXPECT_EQ(scan.process.exitCode(), 0);
    const auto rows = util::parseCsv(scan.out.toStdString());
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[1][0], "2");
    EXPECT_TRUE(scan.err().contains("中止"));
    EXPECT_LT(m_sensor->log().size(), 247U);
}

TEST_F(CliSensor, PortThatCannotBeOpenedSaysWhy)
{
    start();
    const CliRun missing = runCli({"--port", (m_folder.path() / "COM9").string(), "read"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_NE(missing.err.find("不存在"), std::string::npos) << missing.err;

    QSerialPort holder(QString::fromStdString(m_sensor->linkPath()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    const CliRun busy = run({"read"});
    EXPECT_EQ(busy.exitCode, 3);
    EXPECT_NE(busy.err.find("占用"), std::string::npos) << busy.err;
    EXPECT_TRUE(requests().empty());
}

// With no --port the program takes the port and rate of comm.set in its own
// folder, and COMn there by the window's rule. A port number the window's
// serial component refuses is refused as --port refuses it; a rate the
// sensor does not run at gives way to 9600, and the program says so.
TEST_F(CliSensor, DefaultsToCommSetInItsFolder)
{
    start({.direction = 1234, .lineRate = 19200});
    const auto program = m_folder.path() / "wx7140d";
    std::filesystem::copy_file(WX_CLI_PROGRAM, program);
    const QString run = QString::fromStdString(program.string());
    const auto commSet = [&](const char* content) {
        std::ofstream(m_folder.path() / "comm.set", std::ios::binary) << content;
    };
    commSet("4,19200\r\n");
    const CliRun result = runCli({"read"}, 60000, run);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "风向 123.4°\n");
    EXPECT_EQ(result.err, "");

    const CliRun named = runCli({"--port", "COM4", "--baud", "19200", "read"}, 60000, run);
    EXPECT_EQ(named.out, "风向 123.4°\n") << named.err;

    m_sensor->setLineRate(9600);
    commSet("4,96000\r\n");
    const CliRun badRate = runCli({"read"}, 60000, run);
    EXPECT_EQ(badRate.exitCode, 0) << badRate.err;
    EXPECT_EQ(badRate.out, "风向 123.4°\n");
    EXPECT_NE(badRate.err.find("comm.set 的波特率 96000 无效"), std::string::npos) << badRate.err;
    EXPECT_NE(badRate.err.find("按 9600 波特"), std::string::npos) << badRate.err;

    commSet("300,9600\r\n");
    const CliRun farPort = runCli({"read"}, 60000, run);
    EXPECT_EQ(farPort.exitCode, 2) << farPort.err;
    EXPECT_NE(farPort.err.find("comm.set：串口号 300 无效，应为 1 到 255"), std::string::npos)
        << farPort.err;
    const CliRun farNamed = runCli({"--port", "COM300", "read"}, 60000, run);
    EXPECT_EQ(farNamed.exitCode, 2) << farNamed.err;
    EXPECT_NE(farNamed.err.find("COM300 无效，应为 COM1 到 COM255"), std::string::npos)
        << farNamed.err;
    EXPECT_TRUE(requests().size() == 3) << "nothing sent for a port refused";
}

// A sensor slower than the time-out: what it sends after the request has
// been given up and before the next one goes out is a late reply, never a
// reading: counted in the summary, marked in -v, and said once with what to
// do about it.
TEST_F(CliSensor, LateRepliesAreCountedAndTold)
{
    start({.direction = 1234, .replyDelay = std::chrono::milliseconds(200)});
    const std::vector<std::string> watch{"watch", "--count",      "3",  "--interval-ms",
                                         "600",   "--timeout-ms", "100"};
    auto verbose = watch;
    verbose.push_back("-v");
    const CliRun shown = run(verbose);
    EXPECT_EQ(shown.exitCode, 1) << shown.err;
    // The third is still on its way when the watch ends.
    EXPECT_NE(shown.err.find("超时 3，晚到 2"), std::string::npos) << shown.err;
    const auto marked = [](const std::string& err) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = err.find("接收（晚到", at)) != std::string::npos; ++at) {
            ++n;
        }
        return n;
    };
    // Each piece the line gives is marked; two replies came.
    EXPECT_GE(marked(shown.err), 2U) << shown.err;
    const std::string hint = "应答晚于超时，请加大 --timeout-ms";
    const auto first = shown.err.find(hint);
    ASSERT_NE(first, std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find(hint, first + 1), std::string::npos) << "told once";
    for (const std::string& line : CliRun{0, shown.out, {}}.lines()) {
        EXPECT_NE(line.find("超时"), std::string::npos) << "a late reply is never a reading";
    }

    // Without -v the program watches for them only after a time-out. The
    // last reply of the run before is let go first: it would otherwise be
    // this run's first.
    ASSERT_EQ(m_sensor->waitForLog(6, std::chrono::seconds(10)).size(), 6U);
    auto quiet = watch;
    quiet.insert(quiet.end(), {"--format", "json"});
    const CliRun counted = run(quiet);
    EXPECT_EQ(counted.exitCode, 1) << counted.err;
    EXPECT_NE(counted.err.find(hint), std::string::npos) << counted.err;
    EXPECT_NE(counted.err.find("\"late\":2"), std::string::npos) << counted.err;
}

// A frame of one's own goes out with its CRC appended, and the reply comes
// back in hex with its meaning; a broadcast is not waited for.
TEST_F(CliSensor, SendsAFrameOfOnesOwnAndShowsTheReply)
{
    start();
    const CliRun text = run({"send", "01 03 00 00 00 01"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(requests(), std::vector<Bytes>{hex("01 03 00 00 00 01 84 0A")});
    const auto lines = text.lines();
    ASSERT_EQ(lines.size(), 2U) << text.out;
    EXPECT_TRUE(lines[0].starts_with("发送  01 03 00 00 00 01 84 0A  请求：读保持寄存器 (03)"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("接收  01 03 02 04 D2 ")) << lines[1];
    EXPECT_NE(lines[1].find("风向 123.4°"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("；CRC 正确；"), std::string::npos) << lines[1];

    const CliRun asJson = run({"send", "--format", "json", "01 04 00 05 00 01 21 CB", "--no-crc"});
    ASSERT_EQ(asJson.exitCode, 0) << asJson.err;
    const QJsonObject object = json(asJson.lines().at(0));
    EXPECT_EQ(object["sent"].toString(), "01 04 00 05 00 01 21 CB");
    EXPECT_EQ(object["reply"].toString(), "01 04 02 03 E8 B9 8E");
    EXPECT_EQ(object["crc"].toString(), "正确");
    EXPECT_TRUE(object["meaning"].toString().contains("1000"));
    EXPECT_GT(object["reply_ms"].toDouble(), 0);

    // The range coefficient written to every sensor on the line.
    m_sensor->clearLog();
    const CliRun broadcast = run({"send", "00 06 0A 05 01 F4"});
    EXPECT_EQ(broadcast.exitCode, 0) << broadcast.err;
    EXPECT_NE(broadcast.out.find("广播"), std::string::npos) << broadcast.out;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_sensor->rangeCoefficient() == 500; }, 5000));

    const CliRun exception = run({"send", "01 05 00 00 FF 00"});
    EXPECT_EQ(exception.exitCode, 4) << exception.err;
    EXPECT_NE(exception.out.find("异常应答：非法功能 (01)"), std::string::npos) << exception.out;

    const CliRun silent = run({"send", "09 03 00 00 00 01", "--timeout-ms", "100"});
    EXPECT_EQ(silent.exitCode, 1) << silent.err;
    EXPECT_NE(silent.err.find("send：无应答（超时 100 ms）"), std::string::npos) << silent.err;
    EXPECT_EQ(silent.lines().size(), 1U) << silent.out;
}

// In a scan a late reply comes while the next station is asked: the station
// counts as nobody there, as in the window's search, and the program says
// which one answered too late and what to do about it.
TEST_F(CliSensor, ScanTellsOfAStationAnsweringLate)
{
    start({.address = 2, .direction = 900, .replyDelay = std::chrono::milliseconds(150)});
    const CliRun result = run({"scan", "--from", "1", "--to", "3", "--timeout-ms", "100"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(
        result.err.find("站号 2 的应答晚于超时才到，按无应答计；应答晚于超时，请加大 --timeout-ms"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 个站的应答晚于超时，未计入"), std::string::npos) << result.err;

    const CliRun patient = run({"scan", "--from", "1", "--to", "3", "--timeout-ms", "400"});
    EXPECT_EQ(patient.exitCode, 0) << patient.err;
    EXPECT_EQ(patient.out, "站号 2  风向 90.0°\n");
}

} // namespace

/*
 * Each test plays traffic on a simulated sensor's line, runs the command-line program against that
 * line and checks its output and exit code. The sensor's log serves as the reference: frames
 * parsed from the program's output are aligned with logged ones, and expected counts are built
 * from the matched stretch. A test must call start() before anything else, since the other fixture
 * helpers dereference the sensor it creates. The log keeps growing while the master plays, so
 * comparisons work on a copy taken once the program has ended.
 */
#include "CliRun.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "support/PlayedMaster.h"
#include "util/Csv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

// wx7140d listen against the simulated sensor playing another master on its
// line: what it prints is what went over the line, its summary agrees with
// the simulator's own log, and the sensor hears nothing from it.
namespace {

using namespace std::chrono_literals;

// A parse error fails the test but does not stop it: the caller gets an empty object, whose fields
// then read as zero, false or empty.
QJsonObject json(const std::string& line)
{
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return document.object();
}

// Turns "01 03 0A" into {1, 3, 10}. Empty text gives no bytes, and digits that are not hexadecimal
// become 0 without any failure.
std::vector<std::uint8_t> bytesOf(const QString& hex)
{
    std::vector<std::uint8_t> out;
    for (const QString& digits : hex.split(u' ', Qt::SkipEmptyParts)) {
        out.push_back(static_cast<std::uint8_t>(digits.toUInt(nullptr, 16)));
    }
    return out;
}

class CliListen : public testing::Test
{
protected:
    // Without a master the line stays quiet. The direction 1800 is 0x0708, which is why replies
    // carry the bytes 07 08 that the text test looks for.
    void start(std::optional<sim::MasterSettings> master)
    {
        sim::SensorOptions options;
        options.direction = 1800;
        options.master = std::move(master);
        sensor.emplace(folder.path(), 4, options);
    }

    // The port and baud options go in front of the subcommand, so `args` holds only what follows
    // "listen".
    CliRun listen(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--port", sensor->linkPath(), "--baud", "9600", "listen"});
        return runCli(args);
    }

    std::size_t masterRequests() const
    {
        const auto played = playedFrames(sensor->log());
        return static_cast<std::size_t>(
            std::count_if(played.begin(), played.end(), [](const auto& f) { return f.request; }));
    }

    // The sensor logs every byte it hears. Bytes the program wrote would be
    // in its log once the master has put two more requests on the line.
    ::testing::AssertionResult sensorHeardNothing() const
    {
        // The count is taken first, so both further requests are known to come after the program's
        // exit. The log is searched only then, from its beginning, which covers every run made
        // earlier in the test.
        const std::size_t now = masterRequests();
        if (!QTest::qWaitFor([&] { return masterRequests() >= now + 2; }, 10000)) {
            return ::testing::AssertionFailure() << "the master stopped";
        }
        for (const sim::Exchange& entry : sensor->log()) {
            if (entry.kind == sim::Exchange::Kind::Request ||
                entry.kind == sim::Exchange::Kind::Ignored) {
                return ::testing::AssertionFailure() << "the sensor heard " << entry.note;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Declared before the sensor so that it is destroyed after it: the sensor is given this
    // folder's path.
    TempFolder folder;
    std::optional<sim::SimulatedSensor> sensor;
};

TEST_F(CliListen, JsonLinesAndTheirSummaryAgreeWithWhatWentOverTheLine)
{
    start(sim::MasterSettings{.every = 100ms,
                              .faults = {{sim::MasterFault::NoReply, 4},
                                         {sim::MasterFault::ReplyCrc, 5},
                                         {sim::MasterFault::Exception, 7}}});
    const CliRun run = listen({"--duration", "2", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<PlayedFrame> played = playedFrames(sensor->log());

    std::vector<QJsonObject> frames;
    std::vector<std::vector<std::uint8_t>> heard;
    for (const std::string& line : run.lines()) {
        frames.push_back(json(line));
        heard.push_back(bytesOf(frames.back()["hex"].toString()));
    }
    ASSERT_GE(frames.size(), 20U) << "two seconds of exchanges every 100 ms";
    // The log also holds frames from before and after the program's time on the line, so the
    // printed frames must first be located in it. `skipped` counts the leading printed frames left
    // out of the match, and `first` is the log index of the next one.
    const auto placed = placeAmong(heard, played);
    ASSERT_TRUE(placed) << run.out;

    // What the simulator says went over the line while the program listened.
    long long requests = 0, replies = 0, badCrc = 0, exceptions = 0, unanswered = 0, unpaired = 0;
    for (std::size_t i = placed->skipped; i < frames.size(); ++i) {
        // With skipped = 1 and first = 7, printed frame 3 is compared with played[9].
        const PlayedFrame& frame = played[placed->first + i - placed->skipped];
        const QJsonObject& line = frames[i];
        SCOPED_TRACE(QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(line["seq"].toInt(), static_cast<int>(i));
        EXPECT_EQ(line["side"].toString(), frame.request ? "request" : "reply");
        if (frame.request) {
            ++requests;
            // A request counts as unanswered only once another frame has followed it. If it is the
            // last one printed, its reply could still have been due when listening stopped.
            const bool left = frame.fault == "no-reply" && i + 1 < frames.size();
            unanswered += left ? 1 : 0;
            EXPECT_EQ(line["unanswered"].toBool(), left);
            EXPECT_FALSE(line.contains("reply_ms"));
            continue;
        }
        ++replies;
        badCrc += frame.fault == "reply-crc" ? 1 : 0;
        exceptions += frame.fault == "exception" ? 1 : 0;
        EXPECT_EQ(line["crc_ok"].toBool(), frame.fault != "reply-crc");
        if (i == placed->skipped) {
            // Its request came before the program listened.
            ++unpaired;
            EXPECT_FALSE(line.contains("answers"));
            continue;
        }
        // A reply directly follows its request on this line, so it must name the previous frame's
        // number. The index cannot go below zero, as the first matched frame was handled above.
        EXPECT_EQ(line["answers"].toInt(), frames[i - 1]["seq"].toInt());
        EXPECT_GT(line["reply_ms"].toDouble(), 0.0);
    }
    // Each fault must have occurred at least once, otherwise the summary comparisons below could
    // pass on zeros alone.
    EXPECT_GT(unanswered, 0);
    EXPECT_GT(badCrc, 0);
    EXPECT_GT(exceptions, 0);

    // The summary shares standard error with other text, so it is cut out from its opening brace
    // up to the end of that line.
    const auto summaryAt = run.err.find("{\"summary\":\"listen\"");
    ASSERT_NE(summaryAt, std::string::npos) << run.err;
    const QJsonObject summary =
        json(run.err.substr(summaryAt, run.err.find('\n', summaryAt) - summaryAt));
    EXPECT_EQ(summary["frames"].toInt(), static_cast<int>(frames.size()));
    EXPECT_EQ(summary["requests"].toInt(), requests);
    EXPECT_EQ(summary["replies"].toInt(), replies);
    // The frames skipped in the alignment are the ones the program could not assign to a side, yet
    // they still count in "frames".
    EXPECT_EQ(summary["unknown"].toInt(), static_cast<int>(placed->skipped));
    EXPECT_EQ(summary["unpaired_replies"].toInt(), unpaired);
    EXPECT_EQ(summary["bad_crc"].toInt(), badCrc);
    // None of the faults configured above damages a request.
    EXPECT_EQ(summary["bad_crc_requests"].toInt(), 0);
    EXPECT_EQ(summary["exceptions"].toInt(), exceptions);
    EXPECT_EQ(summary["unanswered"].toInt(), unanswered);
    EXPECT_GT(summary["reply_ms_median"].toDouble(), 0.0);
    EXPECT_GE(summary["reply_ms_p99"].toDouble(), summary["reply_ms_median"].toDouble());
    EXPECT_EQ(summary["stations"].toArray(), QJsonArray({1}));
    EXPECT_EQ(summary["functions"].toArray(), QJsonArray({3}));

    EXPECT_TRUE(sensorHeardNothing());
}

// CSV has its header and a row a frame; text a line a frame and the counts
// in words.
TEST_F(CliListen, CsvAndTextHaveALineAFrame)
{
    start(sim::MasterSettings{.every = 100ms});
    const CliRun csv = listen({"--duration", "1", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto rows = util::parseCsv(csv.out);
    // The header and at least two frames.
    ASSERT_GE(rows.size(), 3U);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"time", "t_ms", "seq", "side", "hex", "meaning", "crc",
                                        "crc_ok", "answers", "reply_ms", "unanswered"}));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].size(), rows[0].size());
        EXPECT_TRUE(rows[r][3] == "request" || rows[r][3] == "reply") << rows[r][3];
    }

    const CliRun text = listen({"--duration", "1"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto lines = text.lines();
    ASSERT_GE(lines.size(), 2U);
    for (const std::string& line : lines) {
        // The master repeats one request, so its bytes can be matched whole, checksum included.
        // The reply is matched up to its data.
        const bool request =
            line.find("  请求  01 03 00 00 00 01 84 0A  请求：") != std::string::npos;
        const bool reply = line.find("  应答  01 03 02 07 08 ") != std::string::npos;
        EXPECT_TRUE(request || reply) << line;
    }
    // The trailing "1." pins the reported duration to at least one second and less than two.
    EXPECT_NE(text.err.find("监听 1."), std::string::npos) << text.err;
    EXPECT_NE(text.err.find("站 1，功能码 03"), std::string::npos) << text.err;
    EXPECT_TRUE(sensorHeardNothing());
}

// A quiet line is said to be one: exit 1, with the reason.
TEST_F(CliListen, NothingHeardIsAFailureThatSaysWhatToCheck)
{
    start(std::nullopt);
    const CliRun run = listen({"--duration", "1", "--format", "json"});
    EXPECT_EQ(run.exitCode, 1);
    const auto lines = run.lines();
    // Standard output holds the error object and nothing else.
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(json(lines[0])["error"].toString(), "nothing_heard");
    EXPECT_NE(run.err.find("没有听到任何报文"), std::string::npos) << run.err;
}

// The line pulled while listening: what was heard and the counts, then exit 3.
TEST_F(CliListen, ALineLostEndsItWithWhatWasHeard)
{
    start(sim::MasterSettings{.every = 100ms});
    QProcess process;
    // No duration is given, so only the lost line ends the run. The process is started directly
    // because the test has to act while it is still listening.
    process.start(WX_CLI_PROGRAM, {"--port", QString::fromStdString(sensor->linkPath()), "listen"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each read returns only what has arrived since the last one, so the pieces are
            // collected until two full lines prove that frames were heard before the line drops.
            out += process.readAllStandardOutput();
            return out.count('\n') >= 2;
        },
        20000));
    sensor->dropLine();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 3);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Both messages are required: the counts of what was heard and the report about the port.
    EXPECT_TRUE(err.contains("监听 ")) << err.toStdString();
    EXPECT_TRUE(err.contains("串口 ")) << err.toStdString();
}

} // namespace

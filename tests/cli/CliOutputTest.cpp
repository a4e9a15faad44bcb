#include "CliRun.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "util/Csv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace {

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        rows.push_back(text.substr(start, end - start));
    }
    return rows;
}

// The program with its standard output sent to `file`.
CliRun runInto(const std::vector<std::string>& args, const QString& file)
{
    QProcess process;
    process.setStandardOutputFile(file);
    process.start(WX_CLI_PROGRAM, toArgs(args));
    CliRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.err = process.readAllStandardError().toStdString();
    return run;
}

class CliOutput : public testing::Test
{
protected:
    CliOutput() : m_sensor(m_folder.path(), 4, {.direction = 1234}) {}

    std::vector<std::string> on(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"--port", m_sensor.linkPath()});
        return args;
    }

    TempFolder m_folder;
    sim::SimulatedSensor m_sensor;
};

// A full standard output is a failure of the run, said with the system's
// reason, and no exit 0; a watch still gives its summary.
TEST_F(CliOutput, FullStandardOutputFailsTheRun)
{
    const CliRun read = runInto(on({"read"}), "/dev/full");
    EXPECT_EQ(read.exitCode, 6) << read.err;
    EXPECT_NE(read.err.find("wx7140d: 标准输出：无法写入，磁盘已满"), std::string::npos)
        << read.err;

    const CliRun watch = runInto(
        on({"watch", "--count", "3", "--interval-ms", "50", "--format", "csv"}), "/dev/full");
    EXPECT_EQ(watch.exitCode, 6) << watch.err;
    EXPECT_NE(watch.err.find("磁盘已满"), std::string::npos) << watch.err;
    EXPECT_NE(watch.err.find("已发送 "), std::string::npos) << watch.err;
}

// A watch writing to a file on a small file system that fills up: the run
// ends at once with the file named and the reason, exit 6, and the file
// holds only whole rows, as many as the message says.
TEST_F(CliOutput, WatchOntoAFullFileSystem)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    const auto disk = m_folder.path() / "disk";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror(errno);
    }
    struct Unmount
    {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    // Three of its four pages taken: a page is left for the log.
    writeFile(disk / "filler", std::string(3 * 4096, 'x'));
    const auto log = disk / "log.csv";

    const CliRun run = runCli(on({"watch", "--interval-ms", "50", "--count", "2000", "--registers",
                                  "24", "--format", "csv", "--output", log.string()}));
    EXPECT_EQ(run.exitCode, 6) << run.err;
    EXPECT_NE(run.err.find("wx7140d: " + log.string() + "：无法写入，磁盘已满"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("已发送 "), std::string::npos) << run.err;

    const std::string content = contentOf(log);
    ASSERT_FALSE(content.empty());
    EXPECT_TRUE(content.starts_with(util::kUtf8Bom));
    EXPECT_TRUE(content.ends_with("\r\n")) << "a row cut in the middle";
    const auto rows = util::parseCsv(content);
    ASSERT_GE(rows.size(), 2U);
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), rows[0].size());
    }
    const std::size_t lines =
        static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n'));
    EXPECT_NE(run.err.find("本次写入的 " + std::to_string(lines) + " 行完整保留在文件中"),
              std::string::npos)
        << run.err;
}

// The byte order mark and the header go only to the start of a file that is
// new: not after what --append keeps, never to standard output, and no
// header with --no-header.
TEST_F(CliOutput, ByteOrderMarkAndHeaderOnlyWhereAFileStarts)
{
    const std::string bom(util::kUtf8Bom);
    const std::string header = "station,function,status,direction\r\n";
    const std::string row = "1,3,ok,123.4\r\n";
    const std::string earlier = bom + header + "1,3,ok,99.9\r\n";
    const struct
    {
        const char* name;
        const char* before; // the file's content before the run; nullptr: none
        std::vector<std::string> options;
        std::string after; // the file's, or standard output's without --output
    } cases[] = {
        {"new file", nullptr, {"--output", "FILE"}, bom + header + row},
        {"replaced", "old\r\n", {"--output", "FILE"}, bom + header + row},
        {"appended", earlier.c_str(), {"--output", "FILE", "--append"}, earlier + row},
        {"appended to nothing", nullptr, {"--output", "FILE", "--append"}, bom + header + row},
        {"appended to empty", "", {"--output", "FILE", "--append"}, bom + header + row},
        {"no header", nullptr, {"--output", "FILE", "--no-header"}, bom + row},
        {"standard output", nullptr, {}, header + row},
        {"standard output, no header", nullptr, {"--no-header"}, row},
    };
    const auto file = m_folder.path() / "read.csv";
    for (const auto& c : cases) {
        std::filesystem::remove(file);
        if (c.before != nullptr) {
            writeFile(file, c.before);
        }
        std::vector<std::string> args{"read", "--format", "csv"};
        for (const std::string& option : c.options) {
            args.push_back(option == "FILE" ? file.string() : option);
        }
        const CliRun run = runCli(on(args));
        ASSERT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        if (c.options.empty() || c.options.front() != "--output") {
            EXPECT_EQ(run.out, c.after) << c.name;
        } else {
            EXPECT_EQ(run.out, "") << c.name;
            EXPECT_EQ(contentOf(file), c.after) << c.name;
        }
    }
    // A run that has nothing to write leaves the file it would replace whole.
    writeFile(file, earlier);
    const CliRun silent = runCli(on({"read", "--format", "csv", "--station", "9", "--timeout-ms",
                                     "50", "--output", file.string()}));
    EXPECT_EQ(silent.exitCode, 1) << silent.err;
    EXPECT_EQ(contentOf(file), earlier);
    // Text and JSON never start with a byte order mark.
    const CliRun json = runCli(on({"read", "--format", "json", "--output", file.string()}));
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(contentOf(file),
              "{\"station\":1,\"function\":3,\"status\":\"ok\",\"direction\":123.4}\n");
}

// Whatever fails, --format json gives a script one JSON object on standard
// output, after the lines printed before: what failed, why and the exit
// code, the same as the sentence on standard error.
TEST_F(CliOutput, EveryFailureIsAJsonObjectToo)
{
    const auto missing = (m_folder.path() / "COM9").string();
    const auto nowhere = (m_folder.path() / "no" / "such" / "folder" / "log.csv").string();
    const struct
    {
        const char* name;
        sim::SensorOptions sensor;
        std::vector<std::string> args; // after --port and --format json
        const char* error;
        int exitCode;
    } cases[] = {
        {"timeout",
         {.fault = {.kind = sim::Fault::Silence}},
         {"read", "--timeout-ms", "100"},
         "timeout",
         1},
        {"bad CRC", {.fault = {.kind = sim::Fault::BadCrc}}, {"read"}, "bad_crc", 1},
        {"exception", {.registerLimit = 2}, {"read", "--registers", "3"}, "exception", 4},
        {"watch silent",
         {.fault = {.kind = sim::Fault::Silence}},
         {"watch", "--count", "2", "--interval-ms", "50", "--timeout-ms", "30"},
         "no_valid_reply",
         1},
        {"scan finds nobody",
         {.address = 9},
         {"scan", "--from", "1", "--to", "3"},
         "none_found",
         1},
        {"usage", {}, {"read", "--station", "0"}, "usage", 2},
        {"no such port", {}, {"--port", missing, "read"}, "port_unavailable", 3},
        {"output not opened", {}, {"read", "--output", nowhere}, "output", 6},
        {"send unanswered", {}, {"send", "09 03 00 00 00 01"}, "timeout", 1},
    };
    for (const auto& c : cases) {
        sim::SimulatedSensor sensor(m_folder.path(), 5, c.sensor);
        std::vector<std::string> args{"--port", sensor.linkPath(), "--format", "json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        const auto lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty()) << c.name << ": " << run.err;
        const QJsonObject error =
            QJsonDocument::fromJson(QByteArray::fromStdString(lines.back())).object();
        EXPECT_EQ(error["error"].toString(), c.error) << c.name << ": " << lines.back();
        EXPECT_EQ(error["exit_code"].toInt(), c.exitCode) << c.name;
        EXPECT_FALSE(error["why"].toString().isEmpty()) << c.name;
        const std::string sentence = "wx7140d: " + error["message"].toString().toStdString() + "\n";
        EXPECT_NE(run.err.find(sentence), std::string::npos) << c.name << ": " << run.err;
    }
}

} // namespace

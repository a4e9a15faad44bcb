/*
 * Starts the simulator as a child process and judges it from outside, by its output, its serial
 * link and its exit code. The signal test waits for the serving line before it opens the link,
 * does one exchange and then stops the program. The argument test covers runs that end by
 * themselves.
 */
#include "ChildProcess.h"
#include "SensorBench.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct SignalCase
{
    const char* name;
    int number;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimProgram : public testing::TestWithParam<SignalCase>
{
};

// The program as someone would run it next to the tool: it names the device
// it serves, logs each frame as it goes, and leaves no link behind.
TEST_P(SimProgram, ServesLogsAndCleansUpOnSignal)
{
    TempFolder folder;
    const std::string link = (folder.path() / "COM9").string();
    ChildProcess program({WX_SIM_PROGRAM, "--folder", folder.path().string(), "--port", "9",
                          "--address", "5", "--direction", "900"});

    const auto serving = program.waitForLine("serving", kReplyTimeout);
    ASSERT_TRUE(serving) << program.output();
    EXPECT_NE(serving->find(link), std::string::npos) << *serving;
    EXPECT_NE(serving->find("/dev/pts/"), std::string::npos) << *serving;

    {
        SerialLine line(link, 9600);
        line.write(sealed({0x05, 0x03, 0x00, 0x00, 0x00, 0x01}));
        // 900 is 0x0384, the 03 84 looked for in the reply's log line below.
        EXPECT_EQ(line.read(7, kReplyTimeout), registerReply(5, 900));
    }
    EXPECT_TRUE(program.waitForLine("request   05 03 00 00 00 01", kReplyTimeout))
        << program.output();
    EXPECT_TRUE(program.waitForLine("reply     05 03 02 03 84", kReplyTimeout)) << program.output();

    program.signal(GetParam().number);
    // A zero exit means the signal was handled as an orderly stop.
    EXPECT_EQ(program.finish(kReplyTimeout), 0) << program.output();
    std::error_code error;
    // symlink_status does not follow the link, so a dangling one would be found here too.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link, error)));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgram,
                         testing::Values(SignalCase{"sigint", SIGINT},
                                         SignalCase{"sigterm", SIGTERM}));

TEST(SimProgramArguments, HelpSucceedsAndNonsenseFails)
{
    // Expected exit codes: 0 for help, 2 for a refused argument, 1 when the arguments parse but
    // the folder cannot be used.
    const struct
    {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } runs[] = {
        {{WX_SIM_PROGRAM, "--help"}, 0, "Usage: wx7140d-sim"},
        {{WX_SIM_PROGRAM, "--address", "0"}, 2, "--address"},
        {{WX_SIM_PROGRAM, "--folder", "/nonexistent/folder"}, 1, "/nonexistent/folder"},
    };
    for (const auto& run : runs) {
        ChildProcess program(run.args);
        EXPECT_EQ(program.finish(kReplyTimeout), run.exit) << run.args[1];
        EXPECT_NE(program.output().find(run.says), std::string::npos) << program.output();
    }
}

} // namespace

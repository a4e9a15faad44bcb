/*
 * Tests a simulated wind vane from two sides at once: commands go in over a control socket, and
 * the effect is read back as register 0 over the serial line, in tenths of a degree. Most cases
 * run the sensor inside the test process; the last starts the simulator and the turntable command
 * as programs and judges them by exit code and output. Commands build on each other, since the
 * vane keeps its angle and its last turning sense between them. Each test has its own temporary
 * folder for the socket and the serial link.
 */
#include "VaneControl.h"
#include "ChildProcess.h"
#include "SensorBench.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// What register 0 holds now: a one-register read of the direction.
std::uint16_t direction(SerialLine& line)
{
    line.write(sealed({0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    const auto reply = line.read(7, kReplyTimeout);
    EXPECT_EQ(reply.size(), 7U);
    // Too short a reply must not be indexed below; 0xFFFF is beyond 3600 tenths, so the caller's
    // comparison fails as well.
    if (reply.size() != 7) {
        return 0xFFFF;
    }
    // The expected frame is built from the value just received, so this checks the bytes around
    // the value; the value itself is left to the caller.
    EXPECT_EQ(reply, registerReply(1, static_cast<std::uint16_t>(reply[3] << 8 | reply[4])));
    return static_cast<std::uint16_t>(reply[3] << 8 | reply[4]);
}

// Member order matters: the sensor's options need the folder and the socket path, and the line
// needs the sensor's link. Destruction runs backwards, so the folder goes last.
struct VaneBench
{
    explicit VaneBench(sim::VaneSettings vane)
        : socket((folder.path() / "vane").string()), sensor(folder.path(), 4,
                                                            [&] {
                                                                sim::SensorOptions options;
                                                                vane.control = socket;
                                                                options.vane = vane;
                                                                return options;
                                                            }()),
          line(sensor.linkPath(), 9600)
    {
    }

    // A set is answered only after the turn, so the ten seconds must cover all of it.
    std::string ask(std::string_view command) { return sim::askVane(socket, command, 10s); }

    TempFolder folder;
    std::string socket;
    sim::SimulatedSensor sensor;
    SerialLine line;
};

TEST(VaneControl, TheSensorReadsTheVaneItsSocketTurns)
{
    VaneBench bench({.profile = {.offsetDeg = 0.8, .hysteresisDeg = 0.6}, .startDeg = 45});
    EXPECT_EQ(direction(bench.line), 461) << "45 + 0.8 + 0.3";
    EXPECT_EQ(bench.ask("set 90 cw"), "ok 90.0 cw");
    EXPECT_EQ(direction(bench.line), 911);
    EXPECT_EQ(bench.ask("get"), "angle 90.0 cw still");
    // Same angle, other sense: the reading falls by the full hysteresis, from 90 + 0.8 + 0.3 =
    // 91.1 to 90 + 0.8 - 0.3 = 90.5.
    EXPECT_EQ(bench.ask("set 90 ccw"), "ok 90.0 ccw");
    EXPECT_EQ(direction(bench.line), 905);
    // The shorter way from 90 to 359 is counter-clockwise, across north.
    EXPECT_EQ(bench.ask("set 359"), "ok 359.0 ccw");
    EXPECT_EQ(direction(bench.line), 3595);
    EXPECT_EQ(bench.ask("set 400"), "error angle 400 is not 0 to 360 degrees");
    EXPECT_EQ(bench.ask("get"), "angle 359.0 ccw still") << "a refused command turns nothing";
}

TEST(VaneControl, SetIsAnsweredOnceTheVaneIsThere)
{
    VaneBench bench({.startDeg = 0, .speedDegPerS = 90});
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.ask("set 45 cw"), "ok 45.0 cw");
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 500ms) << "45 degrees at 90 a second";
    EXPECT_EQ(direction(bench.line), 450);
}

TEST(VaneControl, TheSocketGoesWithTheSensorAndIsNeverTakenFromAnother)
{
    TempFolder folder;
    const std::string path = (folder.path() / "vane").string();
    sim::SensorOptions options;
    options.vane = sim::VaneSettings{.control = path};
    {
        sim::SimulatedSensor sensor(folder.path(), 5, options);
        EXPECT_TRUE(std::filesystem::is_socket(path));
        // The port differs from the first sensor's, so only the shared socket path can cause the
        // refusal.
        EXPECT_THROW(sim::SimulatedSensor(folder.path(), 6, options), std::runtime_error)
            << "a second simulator on a live socket";
        EXPECT_EQ(sim::askVane(path, "get", 10s), "angle 0.0 cw still") << "still the first's";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(sim::askVane(path, "get", 1s), std::runtime_error);

    // A socket left by a simulator that was killed is taken over.
    {
        sim::TurnableVane vane({}, 1);
        auto stale = std::make_unique<sim::VaneControl>(path, vane);
        // Leaves the socket file behind, as a killed simulator does.
        std::filesystem::rename(path, path + ".kept");
        // The control has to be destroyed while its file is under the other name, or it would
        // remove it; moved back, the file is a socket nobody listens on.
        stale.reset();
        std::filesystem::rename(path + ".kept", path);
    }
    {
        sim::SimulatedSensor sensor(folder.path(), 5, options);
        EXPECT_EQ(sim::askVane(path, "get", 10s), "angle 0.0 cw still");
    }

    std::ofstream(path) << "not a socket";
    try {
        sim::SimulatedSensor sensor(folder.path(), 5, options);
        ADD_FAILURE() << "a file of another kind was replaced";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("is not a socket"), std::string::npos);
    }
    // Longer than the 108 bytes a Unix socket address holds on Linux, though fine as a file name.
    options.vane->control = (folder.path() / std::string(120, 'v')).string();
    EXPECT_THROW(sim::SimulatedSensor(folder.path(), 5, options), std::runtime_error);
}

TEST(TurntableProgram, SetsTheVaneAndExitsOnceThere)
{
    TempFolder folder;
    const std::string socket = (folder.path() / "COM4.vane").string();
    ChildProcess simulator({WX_SIM_PROGRAM, "--folder", folder.path().string(), "--port", "4",
                            "--vane", socket, "--vane-offset", "-0.5", "--vane-speed", "180"});
    ASSERT_TRUE(simulator.waitForLine("vane control at " + socket, kReplyTimeout))
        << simulator.output();

    // Run in order against one simulator: the second leaves the vane at 0 ccw and none after it
    // may turn it. A 30 that got through would read 295 below.
    const struct
    {
        std::vector<std::string> args;
        int exit;
        const char* says;
    } runs[] = {
        {{WX_TURNTABLE_PROGRAM, "--socket", socket, "90.0", "cw"}, 0, "vane at 90.0 cw"},
        {{WX_TURNTABLE_PROGRAM, "--socket", socket, "0.0", "ccw"}, 0, "vane at 0.0 ccw"},
        {{WX_TURNTABLE_PROGRAM, "--socket", socket, "400"}, 2, "angle 400 is not 0 to 360"},
        {{WX_TURNTABLE_PROGRAM, "--socket", socket, "30", "up"}, 2, "neither cw nor ccw"},
        {{WX_TURNTABLE_PROGRAM, "30"}, 2, "--socket is missing"},
        {{WX_TURNTABLE_PROGRAM, "--socket", socket + ".none", "30"}, 1, "no vane control socket"},
        {{WX_TURNTABLE_PROGRAM, "--help"}, 0, "Usage: wx7140d-turntable"},
    };
    for (const auto& run : runs) {
        ChildProcess program(run.args);
        EXPECT_EQ(program.finish(kReplyTimeout), run.exit) << run.args.back();
        EXPECT_NE(program.output().find(run.says), std::string::npos) << program.output();
    }
    {
        SerialLine line((folder.path() / "COM4").string(), 9600);
        // -0.5 wraps round north to 359.5.
        EXPECT_EQ(direction(line), 3595) << "0 - 0.5, the last place it was turned to";
    }
    simulator.signal(SIGTERM);
    EXPECT_EQ(simulator.finish(kReplyTimeout), 0) << simulator.output();
    // Checked while the folder still exists, so it is the simulator's own shutdown that removed
    // the socket.
    EXPECT_FALSE(std::filesystem::exists(socket));
}

} // namespace

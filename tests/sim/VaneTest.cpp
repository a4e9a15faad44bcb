/*
 * Checks the simulated vane at four levels: the error formula by itself, the moving vane that adds
 * that error to its angle, the parser for lines of its control socket, and the simulator's
 * command-line options. Time is handed to the vane as plain time points, so turns lasting seconds
 * are checked without waiting. The steps on one vane build on each other, since each turn starts
 * from where the last one ended and the direction of the last turn decides the sign of the
 * hysteresis. Parser and option tests are tables whose refused rows name a fragment of the
 * expected message.
 */
#include "Vane.h"
#include "SimCommandLine.h"
#include "VaneCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;
using sim::VaneTurn;

// Hysteresis counts for half its width on either side: 0.6 gives +0.3 after a clockwise turn and
// -0.3 after a counter-clockwise one. The last row has every part but noise at once, and there
// they cancel: -0.5 + 1 - 0.5 = 0.
TEST(VaneProfile, ErrorOfEachPart)
{
    struct Case
    {
        sim::VaneProfile profile;
        double angle;
        VaneTurn turn;
        double error;
    };
    const Case cases[] = {
        {{}, 123, VaneTurn::Clockwise, 0},
        {{.offsetDeg = 0.8}, 10, VaneTurn::CounterClockwise, 0.8},
        // 1.2 sin(2 · 45°) = 1.2
        {{.sineAmplitudeDeg = 1.2, .sineHarmonic = 2}, 45, VaneTurn::Clockwise, 1.2},
        {{.sineAmplitudeDeg = 1.2, .sineHarmonic = 2}, 135, VaneTurn::Clockwise, -1.2},
        {{.sineAmplitudeDeg = 2, .sineHarmonic = 1, .sinePhaseDeg = 90}, 0, VaneTurn::Clockwise, 2},
        {{.hysteresisDeg = 0.6}, 200, VaneTurn::Clockwise, 0.3},
        {{.hysteresisDeg = 0.6}, 200, VaneTurn::CounterClockwise, -0.3},
        {{.offsetDeg = -0.5, .sineAmplitudeDeg = 1, .sineHarmonic = 1, .hysteresisDeg = 1},
         90,
         VaneTurn::CounterClockwise,
         -0.5 + 1 - 0.5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(sim::vaneError(c.profile, c.angle, c.turn), c.error, 1e-9) << c.angle;
    }
}

// No noise is set, so the generator has no influence on the readings expected here. Angles are in
// degrees and readings in whole tenths, so 350.7 reads as 3507.
TEST(Vane, TurnsTheNamedWayAtItsSpeedAndReadsWithItsError)
{
    const sim::Vane::Clock::time_point start{};
    std::mt19937 random(1);
    sim::Vane vane({.offsetDeg = 0.5, .hysteresisDeg = 0.4}, 350, 10);
    EXPECT_EQ(vane.reading(start, random), 3507) << "350 + 0.5 + 0.2, clockwise at first";

    // 350 to 20 clockwise is 30 degrees, through north: three seconds.
    vane.turnTo(20, VaneTurn::Clockwise, start);
    // 30 degrees at 10 degrees a second.
    EXPECT_EQ(vane.arrival(), start + 3s);
    // 350 + 10 has to wrap to 0: a result left at 360, or a hair below it, would fail, as the
    // comparison knows nothing of the circle.
    EXPECT_NEAR(vane.angle(start + 1s), 0, 1e-9);
    EXPECT_NEAR(vane.angle(start + 2s), 10, 1e-9);
    // Two seconds after arrival the vane still stands at its target instead of running on.
    EXPECT_NEAR(vane.angle(start + 5s), 20, 1e-9);
    EXPECT_EQ(vane.reading(start + 1s, random), 7) << "0 + 0.7";

    // Back to 350 the long way, counter-clockwise: 30 degrees again.
    vane.turnTo(350, VaneTurn::CounterClockwise, start + 5s);
    EXPECT_EQ(vane.arrival(), start + 8s);
    // One and a half seconds into the turn: 20 - 15 = 5.
    EXPECT_NEAR(vane.angle(start + 6500ms), 5, 1e-9);
    // The vane arrived a second earlier, yet the counter-clockwise sign of the hysteresis remains
    // until another turn is asked for.
    EXPECT_EQ(vane.reading(start + 9s, random), 3503) << "350 + 0.5 - 0.2";
    // Just left of north the error takes the reading across: 359.9 + 0.7.
    vane.turnTo(359.9, std::nullopt, start + 10s);
    // With no direction named, 350 to 359.9 is 9.9 degrees clockwise against 350.1 the other way.
    EXPECT_EQ(vane.lastTurn(), VaneTurn::Clockwise) << "the shorter way";
    // The sum is 360.6, which must be wrapped after the error is added: 0.6, or 6 tenths.
    EXPECT_EQ(vane.reading(start + 20s, random), 6);

    // Onto the angle it stands at, from the other side: 359.9 + 0.3.
    vane.turnTo(359.9, VaneTurn::CounterClockwise, start + 20s);
    // A turn of no distance arrives the moment it starts, and a full circle would be wrong here.
    // It still changes the side of the hysteresis, which the next reading shows: 360.2 wraps to 2
    // tenths.
    EXPECT_EQ(vane.arrival(), start + 20s);
    EXPECT_EQ(vane.reading(start + 20s, random), 2);
}

TEST(Vane, NoiseHasTheStandardDeviationAsked)
{
    // A fixed seed gives the same sequence on each run, so the tolerances below cannot fail now
    // and then.
    std::mt19937 random(7);
    // 180 is as far from north as an angle can be, so no reading wraps and the plain difference
    // from 180 is the error.
    sim::Vane vane({.noiseDeg = 0.5}, 180);
    double sum = 0;
    double squares = 0;
    constexpr int kReadings = 20000;
    for (int i = 0; i < kReadings; ++i) {
        const double error = vane.reading({}, random) / 10.0 - 180;
        sum += error;
        squares += error * error;
    }
    const double mean = sum / kReadings;
    // The mean of 20000 readings with deviation 0.5 itself scatters by about 0.5 / sqrt(20000) =
    // 0.0035, so 0.02 leaves more than five times that.
    EXPECT_NEAR(mean, 0, 0.02);
    // Rounding to tenths adds a twelfth of a tenth squared.
    EXPECT_NEAR(std::sqrt(squares / kReadings - mean * mean), std::sqrt(0.25 + 0.01 / 12), 0.02);
}

TEST(VaneCommand, LinesOfTheControlSocket)
{
    using Kind = sim::VaneCommand::Kind;
    struct Case
    {
        const char* line;
        std::optional<sim::VaneCommand> command;
        // Needs to be only part of the message; rows that parse leave it out, as it is not looked
        // at for them.
        const char* says = "";
    };
    // The accepted rows fix the tolerance for spaces and a trailing carriage return, and that 360
    // is stored as 0. Among the refused, "3O" ends in a letter, so a number followed by anything
    // else must not pass as 3, and nan must be caught although it compares false with both bounds.
    const Case cases[] = {
        {"set 30.0 cw", sim::VaneCommand{Kind::Set, 30, VaneTurn::Clockwise}},
        {"set 30 ccw\r", sim::VaneCommand{Kind::Set, 30, VaneTurn::CounterClockwise}},
        {"  set   359.9  ", sim::VaneCommand{Kind::Set, 359.9, std::nullopt}},
        {"set 360 cw", sim::VaneCommand{Kind::Set, 0, VaneTurn::Clockwise}},
        {"get", sim::VaneCommand{Kind::Get, 0, std::nullopt}},
        {"", std::nullopt, "empty command"},
        {"turn 30", std::nullopt, "unknown command turn"},
        {"set", std::nullopt, "set takes an angle"},
        {"set 30 cw now", std::nullopt, "set takes an angle"},
        {"set 361", std::nullopt, "angle 361 is not 0 to 360"},
        {"set -1", std::nullopt, "angle -1 is not"},
        {"set 3O", std::nullopt, "angle 3O is not"},
        {"set nan", std::nullopt, "angle nan is not"},
        {"set 30 left", std::nullopt, "direction left is neither cw nor ccw"},
        {"get 30", std::nullopt, "get takes nothing more"},
    };
    for (const Case& c : cases) {
        const auto parsed = sim::parseVaneCommand(c.line);
        if (c.command) {
            // Asserted, because std::get on the other alternative would throw.
            ASSERT_TRUE(std::holds_alternative<sim::VaneCommand>(parsed)) << c.line;
            EXPECT_EQ(std::get<sim::VaneCommand>(parsed), *c.command) << c.line;
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.line;
            EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos)
                << c.line << ": " << std::get<std::string>(parsed);
        }
    }
}

TEST(VaneOptions, OnTheSimulatorsCommandLine)
{
    const auto parse = [](std::vector<std::string_view> args) {
        return sim::parseCommandLine(args);
    };
    // Values are given both as the next argument and joined with an equals sign.
    const auto full =
        parse({"--vane", "/tmp/v", "--vane-angle", "90", "--vane-speed", "30", "--vane-offset=-0.8",
               "--vane-sine", "1.5,2,45", "--vane-hysteresis", "0.6", "--vane-noise", "0.05"});
    ASSERT_TRUE(full.command) << full.error;
    const sim::VaneSettings expected{"/tmp/v",
                                     {.offsetDeg = -0.8,
                                      .sineAmplitudeDeg = 1.5,
                                      .sineHarmonic = 2,
                                      .sinePhaseDeg = 45,
                                      .hysteresisDeg = 0.6,
                                      .noiseDeg = 0.05},
                                     90,
                                     30};
    // Compares the whole settings at once, so an option stored in the wrong field shows up too;
    // the values differ from each other for that reason.
    EXPECT_EQ(full.command->sensor.vane, expected);

    const auto plain = parse({"--vane", "/tmp/v", "--vane-sine", "2,3"});
    ASSERT_TRUE(plain.command) << plain.error;
    // The phase may be left out of the sine and is then zero, while amplitude and harmonic are
    // both required, as the refused "1" below shows.
    EXPECT_EQ(plain.command->sensor.vane->profile.sinePhaseDeg, 0);
    EXPECT_FALSE(parse({}).command->sensor.vane) << "no vane unless asked for";

    // Three kinds of refusal: a vane option without the vane itself, a vane together with fixed
    // directions, and values that are missing, malformed or out of range. The harmonic must be
    // whole, so 2.5 is refused.
    const struct
    {
        std::vector<std::string_view> args;
        const char* says;
    } refused[] = {
        {{"--vane-offset", "1"}, "need --vane SOCKET"},
        {{"--vane", "/tmp/v", "--direction", "900"}, "give one of them"},
        {{"--vane", "/tmp/v", "--directions", "900,1800"}, "--directions and --vane"},
        {{"--vane"}, "--vane: needs a value"},
        {{"--vane", "/tmp/v", "--vane-angle", "361"}, "--vane-angle: must be 0 to 360"},
        {{"--vane", "/tmp/v", "--vane-speed", "-1"}, "--vane-speed: must be 0"},
        {{"--vane", "/tmp/v", "--vane-offset", "200"}, "--vane-offset: must be -180 to 180"},
        {{"--vane", "/tmp/v", "--vane-sine", "1"}, "--vane-sine: must be AMPLITUDE,HARMONIC"},
        {{"--vane", "/tmp/v", "--vane-sine", "1,2.5"}, "--vane-sine: must be"},
        {{"--vane", "/tmp/v", "--vane-sine", "1,2,3,4"}, "--vane-sine: must be"},
        {{"--vane", "/tmp/v", "--vane-hysteresis", "x"}, "--vane-hysteresis: must be"},
        {{"--vane", "/tmp/v", "--vane-noise", "11"}, "--vane-noise: must be 0 to 10"},
    };
    for (const auto& c : refused) {
        const auto parsed = parse(c.args);
        // A refusal must leave no command behind as well as give its message.
        EXPECT_FALSE(parsed.command) << c.says;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
    EXPECT_NE(sim::usageText().find("--vane SOCKET"), std::string::npos);
    EXPECT_NE(sim::usageText().find("wx7140d-turntable --socket SOCKET ANGLE"), std::string::npos);
}

} // namespace

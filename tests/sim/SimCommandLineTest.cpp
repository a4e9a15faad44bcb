/*
 * Feeds argument lists to parseCommandLine and checks the command or the error that comes back.
 * Accepted lists are compared with a complete SimCommand, built from the defaults plus the
 * differences, so an option that disturbs an unrelated setting fails as well. Refused lists must
 * give no command and an error naming the option at fault.
 */
#include "SimCommandLine.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

sim::SimCommand defaultsWith(const std::function<void(sim::SimCommand&)>& change)
{
    sim::SimCommand command;
    change(command);
    return command;
}

struct GoodCase
{
    const char* name;
    std::vector<std::string_view> args;
    sim::SimCommand expected;
};

void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

const GoodCase kGood[] = {
    {"defaults", {}, {}},
    {"link", {"--folder", "/tmp/ports", "--port", "4"}, defaultsWith([](auto& c) {
         c.folder = "/tmp/ports";
         c.port = 4;
     })},
    {"everySetting",
     {"--address=7", "--direction", "3599", "--coefficient", "20", "--rate", "19200", "--pace",
      "--delay-ms", "250", "--fault", "noise:4096", "--fault-every", "3", "--seed", "9"},
     defaultsWith([](auto& c) {
         c.sensor.address = 7;
         c.sensor.direction = 3599;
         c.sensor.rangeCoefficient = 20;
         c.sensor.lineRate = 19200;
         c.sensor.pace = true;
         c.sensor.replyDelay = 250ms;
         // The number after the colon becomes noiseBytes, and --fault-every fills in another field
         // of the same plan.
         c.sensor.fault = {.kind = sim::Fault::Noise, .every = 3, .noiseBytes = 4096};
         c.sensor.seed = 9;
     })},
    {"severalStations", {"--address", "5,1,247"}, defaultsWith([](auto& c) {
         // The first station in the list becomes the sensor's own address; the others follow in
         // the order given, unsorted.
         c.sensor.address = 5;
         c.sensor.moreStations = {1, 247};
     })},
    {"directionsInTurn", {"--directions", "1800,65535,3600"}, defaultsWith([](auto& c) {
         // 65535 passes here, and so does 3600, which --direction refuses.
         c.sensor.directions = {1800, 65535, 3600};
     })},
    {"fewRegisters", {"--registers", "6"}, defaultsWith([](auto& c) {
         c.sensor.registerLimit = 6;
     })},
    {"namedFault", {"--fault", "bad-crc"}, defaultsWith([](auto& c) {
         c.sensor.fault.kind = sim::Fault::BadCrc;
     })},
    {"help", {"-h"}, defaultsWith([](auto& c) { c.help = true; })},
};

class SimCommandLine : public testing::TestWithParam<GoodCase>
{
};

TEST_P(SimCommandLine, Parses)
{
    const auto parsed = sim::parseCommandLine(GetParam().args);
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(*parsed.command, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Arguments, SimCommandLine, testing::ValuesIn(kGood));

TEST(SimCommandLineErrors, RefusesWhatTheSensorCannotBe)
{
    // Several rows sit just past an accepted value: 248 after 247, 19 below 20, 3600 after 3599.
    // Others cover empty list items, a repeated station, a missing value and a value given to a
    // flag.
    const std::vector<std::vector<std::string_view>> refused = {
        {"--address", "0"},
        {"--address", "248"},
        {"--address", "1,,2"},
        {"--address", "1,5,1"},
        {"--address", "1,"},
        {"--registers", "0"},
        {"--direction", "3600"},
        {"--directions", "1800,65536"},
        {"--directions", "1800,"},
        {"--directions", ""},
        {"--coefficient", "19"},
        {"--coefficient", "60001"},
        {"--rate", "12345"},
        {"--port", "0"},
        {"--port", "4x"},
        {"--fault", "smoke"},
        {"--fault", "silence:10"},
        {"--fault-every", "0"},
        {"--delay-ms"},
        {"--pace=1"},
        {"--bogus"},
        {"stray"},
    };
    for (const auto& args : refused) {
        const auto parsed = sim::parseCommandLine(args);
        EXPECT_FALSE(parsed.command) << args[0];
        // The message names the culprit so the user knows what to fix.
        EXPECT_NE(parsed.error.find(args[0].substr(0, args[0].find('='))), std::string::npos)
            << parsed.error;
    }
}

} // namespace

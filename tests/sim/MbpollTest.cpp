#include "ChildProcess.h"
#include "SimulatedSensor.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

struct MbpollCase
{
    const char* name;
    const char* table; // mbpoll's -t: 4 holding registers (03), 3 input registers (04)
    int reg;
    const char* shows; // the value line mbpoll prints
};

void PrintTo(const MbpollCase& c, std::ostream* out)
{
    *out << c.name;
}

const MbpollCase kReads[] = {
    {"directionAsHolding", "4", 0, "[0]: \t1234"},
    {"directionAsInput", "3", 0, "[0]: \t1234"},
    {"rangeAsHolding", "4", 5, "[5]: \t1000"},
    {"rangeAsInput", "3", 5, "[5]: \t1000"},
};

// One poll of one register, or a write of `value` to it.
std::vector<std::string> mbpoll(const std::string& device, const char* table, int reg,
                                std::optional<int> value = std::nullopt)
{
    std::vector<std::string> args{"mbpoll",
                                  "-m",
                                  "rtu",
                                  "-a",
                                  "1",
                                  "-b",
                                  "9600",
                                  "-P",
                                  "none",
                                  "-d",
                                  "8",
                                  "-s",
                                  "1",
                                  "-t",
                                  table,
                                  "-r",
                                  std::to_string(reg),
                                  "-0",
                                  "-1",
                                  "-o",
                                  "2"};
    if (!value) {
        args.insert(args.end(), {"-c", "1"});
    }
    args.push_back(device);
    if (value) {
        args.push_back(std::to_string(*value));
    }
    return args;
}

class NeedsMbpoll : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!onPath("mbpoll")) {
            GTEST_SKIP() << "mbpoll is not installed";
        }
    }
};

class SimMbpoll : public NeedsMbpoll, public testing::WithParamInterface<MbpollCase>
{
};

class SimMbpollWrite : public NeedsMbpoll
{
};

// mbpoll is a Modbus master of its own, with its own framing and CRC: if it
// reads the sensor right, the sensor speaks Modbus and not just what this
// project's code expects.
TEST_P(SimMbpoll, ReadsTheRegister)
{
    const MbpollCase& c = GetParam();
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4, {.direction = 1234});

    ChildProcess master(mbpoll(sensor.linkPath(), c.table, c.reg));
    const auto exit = master.finish(30s);
    ASSERT_EQ(exit, 0) << master.output();
    EXPECT_NE(master.output().find(c.shows), std::string::npos) << master.output();
}

INSTANTIATE_TEST_SUITE_P(Registers, SimMbpoll, testing::ValuesIn(kReads));

TEST_F(SimMbpollWrite, SetsTheRangeCoefficient)
{
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4);

    // mbpoll numbers registers from 0 with -0, so 2565 is 0x0A05.
    ChildProcess master(mbpoll(sensor.linkPath(), "4", 0x0A05, 500));
    ASSERT_EQ(master.finish(30s), 0) << master.output();
    EXPECT_EQ(sensor.rangeCoefficient(), 500);
}

} // namespace

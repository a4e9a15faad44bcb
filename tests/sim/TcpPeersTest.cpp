#include "ChildProcess.h"
#include "SimulatedSensor.h"
#include "TcpClient.h"
#include "TcpSensor.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;
const char* const kPython = "/usr/bin/python3";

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

class SimTcpMbpoll : public testing::TestWithParam<MbpollCase>
{
protected:
    void SetUp() override
    {
        if (!onPath("mbpoll")) {
            GTEST_SKIP() << "mbpoll is not installed";
        }
    }
};

// mbpoll is a Modbus TCP client of its own: reading the simulator's program
// right means its MBAP header is Modbus's, not only what our code expects.
TEST_P(SimTcpMbpoll, ReadsTheProgramOverModbusTcp)
{
    const MbpollCase& c = GetParam();
    ChildProcess program({WX_SIM_PROGRAM, "--tcp", "127.0.0.1:0", "--direction", "1234"});
    const auto serving = program.waitForLine("serving Modbus TCP on 127.0.0.1:", kTimeout);
    ASSERT_TRUE(serving) << program.output();
    const auto colon = serving->find("127.0.0.1:") + 10;
    const std::string port = serving->substr(colon, serving->find(' ', colon) - colon);

    ChildProcess master({"mbpoll", "-m", "tcp", "-p", port, "-a", "1", "-t", c.table, "-r",
                         std::to_string(c.reg), "-c", "1", "-0", "-1", "-o", "2", "127.0.0.1"});
    ASSERT_EQ(master.finish(kTimeout), 0) << master.output() << program.output();
    EXPECT_NE(master.output().find(c.shows), std::string::npos) << master.output();
    EXPECT_TRUE(program.waitForLine("reply", kTimeout)) << program.output();
}

INSTANTIATE_TEST_SUITE_P(Registers, SimTcpMbpoll,
                         testing::Values(MbpollCase{"direction", "4", 0, "[0]: \t1234"},
                                         MbpollCase{"directionAsInput", "3", 0, "[0]: \t1234"},
                                         MbpollCase{"coefficient", "4", 5, "[5]: \t1000"}));

struct PymodbusCase
{
    const char* name;
    sim::Framing framing;
    std::vector<std::string> request; // tcp_client.py's action and its numbers
    std::vector<std::string> says;    // lines it must print
};

void PrintTo(const PymodbusCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimTcpPymodbus : public testing::TestWithParam<PymodbusCase>
{
protected:
    void SetUp() override
    {
        if (::access(kPython, X_OK) != 0) {
            GTEST_SKIP() << "no /usr/bin/python3";
        }
        ChildProcess probe({kPython, "-c", "import pymodbus.client"});
        if (probe.finish(kTimeout) != 0) {
            GTEST_SKIP() << "python3-pymodbus is not installed: " << probe.output();
        }
    }
};

// pymodbus's socket framer speaks Modbus TCP; its RTU framer on a TCP socket
// is RTU over TCP, CRC and all.
TEST_P(SimTcpPymodbus, ReadsAndWritesOverBothFramings)
{
    const PymodbusCase& c = GetParam();
    sim::TcpSensor sensor({.framing = c.framing}, {.direction = 2712});
    std::vector<std::string> args{kPython,     WX_TCP_CLIENT,
                                  "127.0.0.1", std::to_string(sensor.port()),
                                  "--framing", c.framing == sim::Framing::Mbap ? "mbap" : "rtu"};
    args.insert(args.end(), c.request.begin(), c.request.end());
    ChildProcess client(args);
    ASSERT_EQ(client.finish(kTimeout), 0) << client.output();
    for (const std::string& line : c.says) {
        EXPECT_NE(client.output().find(line + "\n"), std::string::npos) << client.output();
    }
    if (c.request.front() == "write") {
        EXPECT_EQ(sensor.rangeCoefficient(), 1500);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Framings, SimTcpPymodbus,
    testing::Values(
        PymodbusCase{"mbapHolding",
                     sim::Framing::Mbap,
                     {"read", "0", "6"},
                     {"register 0 = 2712", "register 5 = 1000"}},
        PymodbusCase{
            "mbapInput", sim::Framing::Mbap, {"read-input", "5", "1"}, {"register 5 = 1000"}},
        PymodbusCase{
            "mbapWrite", sim::Framing::Mbap, {"write", "2565", "1500"}, {"wrote 2565 = 1500"}},
        PymodbusCase{"rtuHolding",
                     sim::Framing::Rtu,
                     {"read", "0", "6"},
                     {"register 0 = 2712", "register 5 = 1000"}},
        PymodbusCase{
            "rtuInput", sim::Framing::Rtu, {"read-input", "0", "1"}, {"register 0 = 2712"}},
        PymodbusCase{
            "rtuWrite", sim::Framing::Rtu, {"write", "2565", "1500"}, {"wrote 2565 = 1500"}}));

// A port on the loopback address that nobody listens on now; socat has no
// way to take one itself and say which.
std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    const bool bound = fd >= 0 &&
                       ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    return ntohs(where.sin_port);
}

// The demonstration gateway of the README: socat passing a TCP port through
// to the simulated sensor's pseudo-terminal, at the sensor's rate, is a
// gateway in transparent mode.
TEST(SimBehindSocat, IsRtuOverTcp)
{
    if (!onPath("socat")) {
        GTEST_SKIP() << "socat is not installed";
    }
    TempFolder folder;
    sim::SimulatedSensor sensor(folder.path(), 4, {.direction = 450});
    const std::uint16_t port = freeLoopbackPort();
    // -d -d: socat says when it listens.
    ChildProcess gateway({"socat", "-d", "-d",
                          "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                          "FILE:" + sensor.linkPath() + ",raw,echo=0,b9600"});
    ASSERT_TRUE(gateway.waitForLine("listening on", kTimeout)) << gateway.output();
    // Gone before the gateway, so socat's child for it ends with it.
    TcpClient client(port);
    // Register 0 at station 1; 450 is 0x01C2. CRCs from Python's arithmetic.
    client.write(std::vector<std::uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A});
    EXPECT_EQ(client.read(7, kTimeout),
              (std::vector<std::uint8_t>{0x01, 0x03, 0x02, 0x01, 0xC2, 0x38, 0x45}));
}

} // namespace

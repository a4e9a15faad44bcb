/*
 * Checks how the simulator's command line turns its TCP options into settings, and which
 * combinations it turns down. One table pairs argument lists with the TcpSettings they must give,
 * another pairs refused lists with a piece of the message. A shorter list checks that faults are
 * accepted under a framing they fit. The last test puts hosts to isLoopback directly.
 */
#include "SimCommandLine.h"
#include "TcpEndpoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GoodCase
{
    const char* name;
    std::vector<std::string_view> args;
    // Fields a case does not name keep the defaults of TcpSettings, so those defaults are compared
    // too.
    sim::TcpSettings expected;
};

void PrintTo(const GoodCase& c, std::ostream* out)
{
    *out << c.name;
}

const GoodCase kGood[] = {
    {"modbusTcp", {"--tcp", "127.0.0.1:5020"}, {.host = "127.0.0.1", .port = 5020}},
    {"anyFreePort", {"--tcp=localhost:0"}, {.host = "localhost", .port = 0}},
    {"rtuOverIpv6",
     {"--framing", "rtu", "--tcp", "[::1]:4001"},
     {.host = "::1", .port = 4001, .framing = sim::Framing::Rtu}},
    {"otherLoopback", {"--tcp", "127.0.0.2:502"}, {.host = "127.0.0.2", .port = 502}},
    {"everyAddressWhenAllowed",
     {"--tcp", "0.0.0.0:502", "--allow-remote"},
     {.host = "0.0.0.0", .port = 502, .allowRemote = true}},
    {"gateway",
     {"--tcp", "127.0.0.1:502", "--unknown-unit", "0B", "--max-clients", "1"},
     {.host = "127.0.0.1",
      .port = 502,
      .unknownUnit = sim::UnknownUnit::TargetSilent,
      .maxClients = 1}},
};

class SimTcpCommandLine : public testing::TestWithParam<GoodCase>
{
};

TEST_P(SimTcpCommandLine, ReadsTheTcpSettings)
{
    const GoodCase& c = GetParam();
    const sim::ParsedCommand parsed = sim::parseCommandLine(c.args);
    ASSERT_TRUE(parsed.command) << parsed.error;
    // The TCP part alone is compared; other settings in the command are not looked at.
    EXPECT_EQ(parsed.command->tcp, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Options, SimTcpCommandLine, testing::ValuesIn(kGood));

TEST(SimTcpCommandLine, FaultsOfTheStreamGoWithTheirFraming)
{
    // The first three rows give no --framing and so run as Modbus TCP, whose header they spoil;
    // bad-crc needs rtu, as Modbus TCP frames have no CRC.
    const struct
    {
        std::vector<std::string_view> args;
        sim::Fault fault;
    } runs[] = {
        {{"--tcp", "127.0.0.1:0", "--fault", "wrong-transaction"}, sim::Fault::WrongTransaction},
        {{"--tcp", "127.0.0.1:0", "--fault", "length-65535"}, sim::Fault::LengthMax},
        {{"--tcp", "127.0.0.1:0", "--fault", "half-header"}, sim::Fault::HalfHeader},
        {{"--tcp", "127.0.0.1:0", "--framing", "rtu", "--fault", "close-mid-reply"},
         sim::Fault::CloseMidReply},
        {{"--tcp", "127.0.0.1:0", "--framing", "rtu", "--fault", "bad-crc"}, sim::Fault::BadCrc},
    };
    for (const auto& run : runs) {
        const sim::ParsedCommand parsed = sim::parseCommandLine(run.args);
        ASSERT_TRUE(parsed.command) << parsed.error;
        EXPECT_EQ(parsed.command->sensor.fault.kind, run.fault);
    }
}

struct BadCase
{
    const char* name;
    std::vector<std::string_view> args;
    const char* says; // part of the error
};

void PrintTo(const BadCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each row expects words from the message of the rule it breaks, so a refusal for another reason
// fails. 65536 is one past the largest 16-bit port, and ::1:502 without brackets could be an
// address by itself. Several rows are clashes between options: a pty link together with --tcp, a
// stream fault without it, a header fault under rtu.
const BadCase kBad[] = {
    {"notLoopback",
     {"--tcp", "192.168.1.5:502"},
     "--tcp: 192.168.1.5 is not a loopback address. The simulated sensor answers anyone"},
    {"everyAddress", {"--tcp", "0.0.0.0:502"}, "give --allow-remote"},
    {"noPort", {"--tcp", "127.0.0.1"}, "--tcp: must be HOST:PORT"},
    {"portTooHigh", {"--tcp", "127.0.0.1:65536"}, "--tcp: must be HOST:PORT"},
    {"ipv6WithoutBrackets", {"--tcp", "::1:502"}, "--tcp: must be HOST:PORT"},
    {"aName", {"--tcp", "gateway.example:502"}, "--tcp: must be HOST:PORT"},
    {"framingUnknown",
     {"--tcp", "127.0.0.1:0", "--framing", "ascii"},
     "--framing: must be mbap (Modbus TCP) or rtu (RTU over TCP)"},
    {"framingWithoutTcp", {"--framing", "rtu"}, "--framing: only with --tcp HOST:PORT"},
    {"flagWithValue",
     {"--tcp", "127.0.0.1:0", "--allow-remote=yes"},
     "--allow-remote: takes no value"},
    {"ptyLink", {"--tcp", "127.0.0.1:0", "--port", "4"}, "--port and --folder name"},
    {"streamFaultOnPty",
     {"--fault", "wrong-protocol"},
     "--fault: the fault wrong-protocol happens on a TCP stream: serve with --tcp"},
    {"crcOverModbusTcp",
     {"--tcp", "127.0.0.1:0", "--fault", "bad-crc"},
     "--fault: Modbus TCP carries no CRC"},
    {"headerFaultOverRtu",
     {"--tcp", "127.0.0.1:0", "--framing", "rtu", "--fault", "length-0"},
     "--fault: the fault length-0 spoils the MBAP header: it needs --framing mbap"},
    {"gatewayAnswersInTransparentMode",
     {"--tcp", "127.0.0.1:0", "--framing", "rtu", "--unknown-unit", "0A"},
     "--unknown-unit: a gateway in transparent mode"},
    {"unknownUnitAnswer",
     {"--tcp", "127.0.0.1:0", "--unknown-unit", "0C"},
     "--unknown-unit: must be silent, 0A or 0B"},
    {"noClients", {"--tcp", "127.0.0.1:0", "--max-clients", "0"}, "--max-clients: must be 1 to 64"},
    {"anotherMasterBehindAGateway",
     {"--tcp", "127.0.0.1:0", "--master-every", "100"},
     "--master-every: another master shares a serial pair"},
};

class SimTcpCommandLineRefuses : public testing::TestWithParam<BadCase>
{
};

TEST_P(SimTcpCommandLineRefuses, SaysWhy)
{
    const BadCase& c = GetParam();
    const sim::ParsedCommand parsed = sim::parseCommandLine(c.args);
    EXPECT_FALSE(parsed.command);
    EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(Options, SimTcpCommandLineRefuses, testing::ValuesIn(kBad));

TEST(SimTcpEndpoint, LoopbackIsThisMachineOnly)
{
    const struct
    {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"127.0.0.1", true},  {"127.255.0.9", true},      {"localhost", true},
        {"::1", true},        {"::ffff:127.0.0.1", true}, {"0.0.0.0", false},
        {"::", false},        {"10.0.0.1", false},        {"::ffff:10.0.0.1", false},
        {"128.0.0.1", false}, {"fe80::1", false},         {"example.com", false},
    };
    for (const auto& h : hosts) {
        EXPECT_EQ(sim::isLoopback(h.host), h.loopback) << h.host;
    }
}

} // namespace

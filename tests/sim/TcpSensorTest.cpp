#include "TcpSensor.h"
#include "TcpClient.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Kind = sim::Exchange::Kind;

// Generous, since a loaded machine may be slow; waits end as soon as the
// bytes are in.
constexpr auto kTimeout = 5s;

// Every frame below is written out by hand: MBAP headers from the header's
// layout, RTU CRCs computed with Python's integer arithmetic.
const std::string kCoefficientRead = "01 02 00 00 00 06 01 03 00 05 00 01";
const std::string kCoefficientReply = "01 02 00 00 00 05 01 03 02 03 E8";
const std::string kNextRead = "01 03 00 00 00 06 01 03 00 05 00 01";
const std::string kNextReply = "01 03 00 00 00 05 01 03 02 03 E8";
const std::string kRtuRead = "01 03 00 05 00 01 94 0B";
const std::string kRtuReply = "01 03 02 03 E8 B8 FA";

// A sensor served over TCP on a free loopback port and one client of it.
struct TcpBench
{
    explicit TcpBench(sim::Framing framing, sim::SensorOptions options = {},
                      sim::TcpSettings settings = {})
        : sensor(withFraming(settings, framing), options), client(sensor.port())
    {
    }

    static sim::TcpSettings withFraming(sim::TcpSettings settings, sim::Framing framing)
    {
        settings.framing = framing;
        return settings;
    }

    Bytes exchange(const std::string& request, std::size_t replySize)
    {
        client.write(hex(request));
        return client.read(replySize, kTimeout);
    }

    // Waits until the log holds `count` entries of `kind`.
    bool waitFor(Kind kind, std::size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto log = sensor.waitForLog(sensor.log().size() + 1, 50ms);
            if (static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& e) {
                    return e.kind == kind;
                })) >= count) {
                return true;
            }
        }
        return false;
    }

    sim::TcpSensor sensor;
    TcpClient client;
};

struct ReadCase
{
    const char* name;
    sim::Framing framing;
    std::string request;
    std::string reply;
};

void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

const ReadCase kReads[] = {
    {"direction", sim::Framing::Mbap, "00 01 00 00 00 06 01 03 00 00 00 01",
     "00 01 00 00 00 05 01 03 02 04 D2"},
    {"coefficientAsInput", sim::Framing::Mbap, "FF FF 00 00 00 06 01 04 00 05 00 01",
     "FF FF 00 00 00 05 01 04 02 03 E8"},
    {"secondStation", sim::Framing::Mbap, "12 34 00 00 00 06 05 03 00 00 00 01",
     "12 34 00 00 00 05 05 03 02 04 D2"},
    {"coefficientWrite", sim::Framing::Mbap, "00 00 00 00 00 06 01 06 0A 05 05 DC",
     "00 00 00 00 00 06 01 06 0A 05 05 DC"},
    {"addressQuery", sim::Framing::Mbap, "00 07 00 00 00 06 FA 25 02 00 00 01",
     "00 07 00 00 00 04 FA 25 01 01"},
    {"countZero", sim::Framing::Mbap, "00 08 00 00 00 06 01 03 00 00 00 00",
     "00 08 00 00 00 03 01 83 03"},
    // Requests of other lengths than the sensor's eight-byte frames.
    {"multipleWrite", sim::Framing::Mbap, "00 09 00 00 00 0B 01 10 00 00 00 02 04 00 0A 01 02",
     "00 09 00 00 00 03 01 90 01"},
    {"readWithAByteTooMany", sim::Framing::Mbap, "00 0A 00 00 00 07 01 03 00 00 00 01 FF",
     "00 0A 00 00 00 03 01 83 03"},
    {"functionOnly", sim::Framing::Mbap, "00 0B 00 00 00 02 01 07", "00 0B 00 00 00 03 01 87 01"},
    {"rtuDirection", sim::Framing::Rtu, "01 03 00 00 00 01 84 0A", "01 03 02 04 D2 3A D9"},
    {"rtuCoefficient", sim::Framing::Rtu, kRtuRead, kRtuReply},
    {"rtuSecondStation", sim::Framing::Rtu, "05 03 00 00 00 01 85 8E", "05 03 02 04 D2 CB 19"},
};

class SimTcpReads : public testing::TestWithParam<ReadCase>
{
};

// Modbus TCP answers with the request's transaction id and the unit that was
// asked; RTU over TCP with the RTU frame and its CRC.
TEST_P(SimTcpReads, AnswersLikeTheSensorBehindAGateway)
{
    const ReadCase& c = GetParam();
    TcpBench bench(c.framing, {.address = 1, .moreStations = {5}, .direction = 1234});
    const Bytes reply = hex(c.reply);
    EXPECT_EQ(bench.exchange(c.request, reply.size()), reply);
}

INSTANTIATE_TEST_SUITE_P(Requests, SimTcpReads, testing::ValuesIn(kReads));

// Requests in one write, and one request a byte at a time, are answered in
// the order they came.
TEST(SimTcpStream, RequestsInAnyPieces)
{
    TcpBench bench(sim::Framing::Mbap);
    EXPECT_EQ(bench.exchange(kCoefficientRead + " " + kNextRead, 22),
              hex(kCoefficientReply + " " + kNextReply));
    for (const std::uint8_t byte : hex(kNextRead)) {
        bench.client.write(std::span(&byte, 1));
    }
    EXPECT_EQ(bench.client.read(11, kTimeout), hex(kNextReply));
}

TEST(SimTcpStream, DropsAFrameOfAnotherProtocolAndKeepsTheConnection)
{
    TcpBench bench(sim::Framing::Mbap);
    // Had the first been answered, its reply would come first.
    EXPECT_EQ(bench.exchange("01 02 00 01 00 06 01 03 00 05 00 01 " + kNextRead, 11),
              hex(kNextReply));
    const auto log = bench.sensor.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& entry) {
        return entry.kind == Kind::Ignored && entry.note.find("protocol id 1") != std::string::npos;
    }));
}

// A length no Modbus frame has leaves nothing to find the next frame by: the
// sensor closes the connection, and serves the next one.
TEST(SimTcpStream, ClosesAStreamThatIsOutOfStep)
{
    TcpBench bench(sim::Framing::Mbap);
    bench.client.write(hex("00 01 00 00 00 00 01 03 00 05"));
    EXPECT_TRUE(bench.client.closedByPeer(kTimeout));
    const auto log = bench.sensor.log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& entry) {
        return entry.kind == Kind::Ignored && entry.note == "length field 0: no Modbus frame" &&
               entry.bytes == hex("00 01 00 00 00 00 01 03 00 05");
    }));

    TcpClient again(bench.sensor.port());
    again.write(hex(kNextRead));
    EXPECT_EQ(again.read(11, kTimeout), hex(kNextReply));
}

// RTU over TCP has the silence of the serial line behind the gateway: the
// start of a request followed by silence is given up, as the sensor would.
TEST(SimTcpStream, RtuBytesFollowedBySilenceAreGivenUp)
{
    TcpBench bench(sim::Framing::Rtu);
    bench.client.write(hex("01 03 00 05"));
    ASSERT_TRUE(bench.waitFor(Kind::Ignored, 1));
    EXPECT_EQ(bench.exchange(kRtuRead, 7), hex(kRtuReply));
}

struct UnitCase
{
    const char* name;
    sim::UnknownUnit unknownUnit;
    std::string reply; // to a read of unit 7, which no sensor answers
};

void PrintTo(const UnitCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimTcpUnknownUnit : public testing::TestWithParam<UnitCase>
{
};

// What comes back for a unit nobody answers is the gateway's choice; the
// reply to the next request shows nothing else came.
TEST_P(SimTcpUnknownUnit, GatewayAnswersAsSet)
{
    const UnitCase& c = GetParam();
    TcpBench bench(sim::Framing::Mbap, {}, {.unknownUnit = c.unknownUnit});
    const Bytes expected = hex(c.reply + " " + kNextReply);
    EXPECT_EQ(bench.exchange("00 02 00 00 00 06 07 03 00 00 00 01 " + kNextRead, expected.size()),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Gateways, SimTcpUnknownUnit,
                         testing::Values(UnitCase{"silent", sim::UnknownUnit::Silent, ""},
                                         UnitCase{"pathUnavailable",
                                                  sim::UnknownUnit::PathUnavailable,
                                                  "00 02 00 00 00 03 07 83 0A"},
                                         UnitCase{"targetSilent", sim::UnknownUnit::TargetSilent,
                                                  "00 02 00 00 00 03 07 83 0B"}));

struct FaultCase
{
    const char* name;
    sim::Framing framing;
    sim::FaultPlan plan;
    std::string onStream; // what the spoilt reply puts on the stream, when fixed
    std::size_t size;     // its length
    bool closes;          // the connection closes after it
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

using sim::Fault;
using sim::Framing;

const FaultCase kFaults[] = {
    {"wrongTransaction",
     Framing::Mbap,
     {.kind = Fault::WrongTransaction},
     "01 03 00 00 00 05 01 03 02 03 E8",
     11,
     false},
    {"wrongProtocol",
     Framing::Mbap,
     {.kind = Fault::WrongProtocol},
     "01 02 00 01 00 05 01 03 02 03 E8",
     11,
     false},
    {"lengthZero",
     Framing::Mbap,
     {.kind = Fault::LengthZero},
     "01 02 00 00 00 00 01 03 02 03 E8",
     11,
     false},
    {"lengthMax",
     Framing::Mbap,
     {.kind = Fault::LengthMax},
     "01 02 00 00 FF FF 01 03 02 03 E8",
     11,
     false},
    {"halfHeader", Framing::Mbap, {.kind = Fault::HalfHeader}, "01 02 00", 3, false},
    {"shortAdu", Framing::Mbap, {.kind = Fault::ShortReply}, "01 02 00 00 00", 5, false},
    {"silenceMbap", Framing::Mbap, {.kind = Fault::Silence}, "", 0, false},
    {"garbageMbap", Framing::Mbap, {.kind = Fault::Garbage}, "", 11, false},
    {"noise64KiB", Framing::Mbap, {.kind = Fault::Noise}, "", 64 * 1024, false},
    {"closeMidAdu", Framing::Mbap, {.kind = Fault::CloseMidReply}, "01 02 00 00 00", 5, true},
    {"badCrc", Framing::Rtu, {.kind = Fault::BadCrc}, "01 03 02 03 E8 B8 05", 7, false},
    {"shortRtu", Framing::Rtu, {.kind = Fault::ShortReply}, "01 03 02", 3, false},
    {"noiseRtu", Framing::Rtu, {.kind = Fault::Noise, .noiseBytes = 4096}, "", 4096, false},
    {"closeMidRtu", Framing::Rtu, {.kind = Fault::CloseMidReply}, "01 03 02", 3, true},
};

class SimTcpFaults : public testing::TestWithParam<FaultCase>
{
};

// The spoilt reply is read off the stream together with the good reply to
// the next request, so the stream must carry exactly what the fault says
// and the sensor be itself again once it is cleared.
TEST_P(SimTcpFaults, SpoilOneReplyThenRecover)
{
    const FaultCase& c = GetParam();
    const bool mbap = c.framing == Framing::Mbap;
    TcpBench bench(c.framing);
    bench.sensor.setFault(c.plan);
    bench.client.write(hex(mbap ? kCoefficientRead : kRtuRead));
    if (c.closes) {
        Bytes before;
        EXPECT_TRUE(bench.client.closedByPeer(kTimeout, &before));
        EXPECT_EQ(before, hex(c.onStream));
        return;
    }
    ASSERT_TRUE(bench.waitFor(Kind::Reply, 1));
    bench.sensor.setFault({});
    const Bytes good = hex(mbap ? kNextReply : kRtuReply);
    const Bytes got = bench.exchange(mbap ? kNextRead : kRtuRead, c.size + good.size());
    ASSERT_EQ(got.size(), c.size + good.size());
    const Bytes spoilt(got.begin(), got.begin() + static_cast<long>(c.size));
    if (!c.onStream.empty()) {
        EXPECT_EQ(spoilt, hex(c.onStream));
    } else if (c.size > 0) {
        EXPECT_NE(spoilt, hex(mbap ? kCoefficientReply : kRtuReply));
    }
    EXPECT_EQ(Bytes(got.end() - static_cast<long>(good.size()), got.end()), good);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SimTcpFaults, testing::ValuesIn(kFaults));

TEST(SimTcpClients, SeveralAtOnceUpToTheLimit)
{
    sim::TcpSensor sensor({.maxClients = 2});
    auto first = std::make_unique<TcpClient>(sensor.port());
    TcpClient second(sensor.port());
    first->write(hex(kCoefficientRead));
    second.write(hex(kNextRead));
    EXPECT_EQ(first->read(11, kTimeout), hex(kCoefficientReply));
    EXPECT_EQ(second.read(11, kTimeout), hex(kNextReply));

    TcpClient third(sensor.port());
    EXPECT_TRUE(third.closedByPeer(kTimeout));

    // Once one goes, there is room again.
    first.reset();
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (sensor.clients() > 1 && std::chrono::steady_clock::now() < deadline) {
        sensor.waitForLog(sensor.log().size() + 1, 50ms);
    }
    TcpClient fourth(sensor.port());
    fourth.write(hex(kNextRead));
    EXPECT_EQ(fourth.read(11, kTimeout), hex(kNextReply));
}

struct PaceCase
{
    const char* name;
    Framing framing;
    std::string request;
    std::size_t replySize;
    std::chrono::milliseconds atLeast;
};

void PrintTo(const PaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimTcpPacing : public testing::TestWithParam<PaceCase>
{
};

// At 1200 baud a byte takes 8.33 ms on the serial line behind the gateway.
// Only a lower bound: a slow machine can make the reply later, never earlier.
TEST_P(SimTcpPacing, ReplyTakesTheSerialLinesTime)
{
    const PaceCase& c = GetParam();
    TcpBench bench(c.framing, {.lineRate = 1200, .pace = true});
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(bench.exchange(c.request, c.replySize).size(), c.replySize);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, c.atLeast);
}

INSTANTIATE_TEST_SUITE_P(Framings, SimTcpPacing,
                         testing::Values(
                             // The eight-byte request and the seven-byte reply cross the line
                             // before the gateway can wrap the reply: 125 ms.
                             PaceCase{"mbapWhole", Framing::Mbap, kCoefficientRead, 11, 125ms},
                             // The reply's seven bytes passed on as they come in: 58 ms.
                             PaceCase{"rtuByteByByte", Framing::Rtu, kRtuRead, 7, 58ms}));

struct RefusedCase
{
    const char* name;
    sim::TcpSettings settings;
    sim::SensorOptions options;
};

// Refused before anything listens.
TEST(SimTcpSettings, RefusesWhatItCannotServe)
{
    const RefusedCase cases[] = {
        {"notLoopback", {.host = "192.0.2.1"}, {}},
        {"aName", {.host = "example.com", .allowRemote = true}, {}},
        {"crcOverModbusTcp", {}, {.fault = {.kind = Fault::BadCrc}}},
        {"headerFaultOverRtu", {.framing = Framing::Rtu}, {.fault = {.kind = Fault::LengthZero}}},
        {"noClients", {.maxClients = 0}, {}},
    };
    for (const RefusedCase& c : cases) {
        EXPECT_THROW(sim::TcpSensor(c.settings, c.options), std::invalid_argument) << c.name;
    }
    sim::TcpSensor sensor({.framing = Framing::Rtu});
    EXPECT_THROW(sensor.setFault({.kind = Fault::WrongTransaction}), std::invalid_argument);
}

} // namespace

#include "SimulatedSensor.h"
#include "TempFolder.h"

#include "bus/LineOpening.h"
#include "bus/RequestCore.h"
#include "cli/Loop.h"
#include "cli/PortLine.h"
#include "link/Crc16.h"
#include "link/RequestFrame.h"

#include <QSerialPort>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

// The command line's serial line on its loop, against the simulated sensor
// on a pseudo-terminal: the port's descriptor on the plain loop, or Qt
// Serial Port on Qt's loop where the tests are built for it.
namespace {

using namespace std::chrono_literals;
using bus::Outcome;
using Bytes = std::vector<std::uint8_t>;

struct LineCase
{
    const char* name;
    int rate;
    bool pace;
    std::uint8_t registers;
};

void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class PortLineOnSensor : public testing::Test
{
protected:
    void open(int rate, bool pace, std::chrono::milliseconds replyDelay = 0ms)
    {
        sim::SensorOptions options;
        options.lineRate = rate;
        options.pace = pace;
        options.direction = 1234;
        options.replyDelay = replyDelay;
        m_sensor.emplace(m_folder.path(), 4, options);
        ASSERT_FALSE(bus::openLine(m_port, QString::fromStdString(m_sensor->linkPath()), rate));
        m_line = cli::portLine(m_loop, m_port, rate);
    }

    // Runs the loop until `stop()` is called, or gives up after `limit`.
    bool runUntilStopped(std::chrono::milliseconds limit = 5s)
    {
        cli::Loop::Timer guard(m_loop, [this] { m_loop.exit(1); });
        guard.start(limit);
        return m_loop.run() == 0;
    }
    void stop() { m_loop.exit(0); }

    TempFolder m_folder;
    std::optional<sim::SimulatedSensor> m_sensor;
    QSerialPort m_port;
    cli::Loop m_loop;
    std::unique_ptr<bus::Line> m_line;
};

// A user of the line that plays the request core's part in what it asks,
// and keeps what the line did.
class Recorder : public bus::LineUser
{
public:
    struct Event
    {
        enum class Kind
        {
            Bytes,
            Wake,
            Lost
        };
        Kind kind;
        std::size_t count = 0;
        bus::LineClock::time_point at;
    };

    std::function<void(Recorder&)> onBytes;
    std::function<void(Recorder&)> onWake;
    Bytes held;
    std::vector<Event> events;

    void bytesArrived(std::span<const std::uint8_t> bytes, bus::LineClock::time_point at) override
    {
        held.insert(held.end(), bytes.begin(), bytes.end());
        events.push_back({Event::Kind::Bytes, bytes.size(), at});
        if (onBytes) {
            onBytes(*this);
        }
    }
    void lineLost(const std::string&) override { events.push_back({Event::Kind::Lost, 0, {}}); }
    void wake(bus::LineClock::time_point now) override
    {
        events.push_back({Event::Kind::Wake, 0, now});
        if (onWake) {
            onWake(*this);
        }
    }
    std::size_t deliveries() const
    {
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [](auto& e) { return e.kind == Event::Kind::Bytes; }));
    }
};

class PortLineAnswers : public PortLineOnSensor, public testing::WithParamInterface<LineCase>
{
};

// The request core through the line gets the sensor's reply whole, at any
// of the rates, all at once or at the wire's pace.
TEST_P(PortLineAnswers, CarriesTheRequestAndItsReply)
{
    const LineCase& c = GetParam();
    open(c.rate, c.pace);
    bus::RequestCore core(*m_line);
    std::optional<bus::Result> result;
    core.start({rtu::queryFrame(1, 3, 0, c.registers), 1s, 0}, [&](const bus::Result& r) {
        result = r;
        stop();
    });
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(result->outcome, Outcome::Answered);
    ASSERT_EQ(result->reply.size(), 5U + 2U * c.registers);
    EXPECT_TRUE(rtu::crcMatches(result->reply));
    EXPECT_EQ(result->reply[3] << 8 | result->reply[4], 1234);
    if (c.pace) {
        // Its bytes came a character time apart.
        const auto wire = std::chrono::nanoseconds(10'000'000'000LL / c.rate) *
                          static_cast<int>(result->reply.size() - 1);
        EXPECT_GE(result->replyTime, wire);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PortLineAnswers,
                         testing::Values(LineCase{"AtOnce9600", 9600, false, 1},
                                         LineCase{"AtOnce14400TwoRegisters", 14400, false, 2},
                                         LineCase{"Paced19200", 19200, true, 1},
                                         LineCase{"Paced4800TwentyFourRegisters", 4800, true, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// The line set to another rate while open, as the search over every rate
// sets it: the port, the line and the request core all go on at that rate,
// and the sensor, deaf to the first, answers at the second.
TEST_F(PortLineOnSensor, ARateSetWhileOpenIsTheRateOfThePortTheLineAndTheCore)
{
    open(19200, false);
    ASSERT_FALSE(cli::setPortLineRate(*m_line, m_port, 4800));
    EXPECT_EQ(m_line->characterRate(), 4800);
    bus::RequestCore core(*m_line);
    std::vector<bus::Result> results;
    std::function<void(const bus::Result&)> done = [&](const bus::Result& r) {
        results.push_back(r);
        if (results.size() == 1) {
            ASSERT_FALSE(cli::setPortLineRate(*m_line, m_port, 19200));
            core.retime();
            core.start({rtu::queryFrame(1, 3, 0, 1), 1s, 0}, done);
        } else {
            stop();
        }
    };
    core.start({rtu::queryFrame(1, 3, 0, 1), 100ms, 0}, done);
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].outcome, Outcome::TimedOut) << "not understood at 4800";
    EXPECT_EQ(results[1].outcome, Outcome::Answered);
    EXPECT_EQ(m_line->characterRate(), 19200);
    EXPECT_EQ(m_port.baudRate(), 19200);
}

// Told how many bytes a slow reply still needs, the line waits for them
// instead of handing them over one by one: a 53-byte reply at 4800 baud
// trickles in for 110 ms and comes in a few deliveries, not fifty-three.
TEST_F(PortLineOnSensor, ASlowReplyComesInAFewPiecesNotByteByByte)
{
    open(4800, true);
    Recorder user;
    m_line->setUser(&user);
    user.onBytes = [this](Recorder& r) {
        if (r.held.size() >= 53) {
            stop();
        } else {
            m_line->expectBytes(53 - r.held.size());
        }
    };
    const auto request = rtu::queryFrame(1, 3, 0, 24);
    m_line->expectBytes(5);
    m_line->send(request);
    ASSERT_TRUE(runUntilStopped());
    EXPECT_EQ(user.held.size(), 53U);
    EXPECT_TRUE(rtu::crcMatches(user.held));
    EXPECT_LE(user.deliveries(), 6U);
    m_line->setUser(nullptr);
}

// However long the line was told to wait for bytes, a wake comes with every
// byte that came before it handed over first, and no sooner than asked.
TEST_F(PortLineOnSensor, AWakeHandsOverEveryByteFirst)
{
    open(9600, true);
    Recorder user;
    m_line->setUser(&user);
    bus::LineClock::time_point asked;
    user.onBytes = [&](Recorder& r) {
        if (r.deliveries() == 1) {
            // Far more than will come: only the wake ends the wait.
            m_line->expectBytes(100);
            asked = bus::LineClock::now() + 40ms;
            m_line->wakeAt(asked);
        }
    };
    user.onWake = [this](Recorder&) { stop(); };
    m_line->send(rtu::queryFrame(1, 3, 0, 1));
    ASSERT_TRUE(runUntilStopped());
    ASSERT_FALSE(user.events.empty());
    EXPECT_EQ(user.events.back().kind, Recorder::Event::Kind::Wake);
    EXPECT_GE(user.events.back().at, asked);
    EXPECT_EQ(user.held.size(), 7U);
    EXPECT_TRUE(rtu::crcMatches(user.held));
    m_line->setUser(nullptr);
}

// A pulled cable ends the request in flight at once with the reason, and
// the next request too, without waiting out its time-out.
TEST_F(PortLineOnSensor, APulledCableEndsEveryRequestAtOnce)
{
    open(9600, false, 3s);
    bus::RequestCore core(*m_line);
    std::vector<bus::Result> results;
    const auto started = std::chrono::steady_clock::now();
    std::function<void(const bus::Result&)> done = [&](const bus::Result& r) {
        results.push_back(r);
        if (results.size() == 1) {
            core.start({rtu::queryFrame(1, 3, 0, 1), 4s, 0}, done);
        } else {
            stop();
        }
    };
    core.start({rtu::queryFrame(1, 3, 0, 1), 4s, 0}, done);
    cli::Loop::Timer pull(m_loop, [this] { m_sensor->dropLine(); });
    pull.start(100ms);
    ASSERT_TRUE(runUntilStopped());
    ASSERT_EQ(results.size(), 2U);
    for (const auto& result : results) {
        EXPECT_EQ(result.outcome, Outcome::PortFailed);
        EXPECT_FALSE(result.portError.isEmpty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// A reply later than its time-out ends the request as timed out, and its
// bytes still reach the tap, as bytes nobody waits for.
TEST_F(PortLineOnSensor, AReplyAfterTheTimeOutIsTappedAsNobodys)
{
    open(9600, false, 150ms);
    bus::RequestCore core(*m_line);
    Bytes late;
    core.setTap([&](const bus::Traffic& traffic) {
        if (traffic.kind == bus::Traffic::Kind::Stray) {
            late.insert(late.end(), traffic.bytes.begin(), traffic.bytes.end());
            if (late.size() >= 7) {
                stop();
            }
        }
    });
    std::optional<bus::Result> result;
    core.start({rtu::queryFrame(1, 3, 0, 1), 50ms, 0}, [&](const bus::Result& r) { result = r; });
    ASSERT_TRUE(runUntilStopped());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, Outcome::TimedOut);
    EXPECT_EQ(late.size(), 7U);
    EXPECT_TRUE(rtu::crcMatches(late));
}

} // namespace

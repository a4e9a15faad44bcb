#include "PseudoTerminal.h"

#include "bus/LineOpening.h"
#include "bus/RequestEngine.h"
#include "link/Crc16.h"
#include "link/RequestFrame.h"
#include "support/HexBytes.h"
#include "support/ReplyCases.h"

#include <QSerialPort>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using bus::Outcome;
using Bytes = std::vector<std::uint8_t>;
using Kind = bus::Traffic::Kind;

Bytes sealed(Bytes body)
{
    const std::uint16_t crc = rtu::modbusCrc(body);
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    return body;
}

const Bytes kReply = sealed({0x01, 0x03, 0x02, 0x04, 0xD2});

Bytes spoilt(Bytes frame)
{
    frame.back() ^= 0x01;
    return frame;
}

// A piece of an answer, written `after` the previous one (or the request).
struct Chunk
{
    Bytes bytes;
    std::chrono::milliseconds after{0};
};
// What the far end does with each request it hears: one script per attempt.
using Script = std::vector<Chunk>;

struct EngineCase
{
    const char* name;
    int retries;
    std::vector<Script> answers; // one per attempt; empty scripts stay silent
    Outcome outcome;
    std::vector<Outcome> attempts;
    std::vector<Kind> received; // what the tap saw come in, in order
};

void PrintTo(const EngineCase& c, std::ostream* out)
{
    *out << c.name;
}

// At 4800 baud the silence that ends a frame is 3.5 × 2.08 ms: pieces written
// in consecutive turns of the event loop stay one frame, and a reply that
// stops half-way is given up once the line is quiet.
const EngineCase kCases[] = {
    {"answered", 0, {{{kReply}}}, Outcome::Answered, {Outcome::Answered}, {Kind::Reply}},
    {"answeredInTwoPieces",
     0,
     {{{Bytes(kReply.begin(), kReply.begin() + 3)}, {Bytes(kReply.begin() + 3, kReply.end())}}},
     Outcome::Answered,
     {Outcome::Answered},
     {Kind::Reply}},
    {"otherStationIgnored",
     0,
     {{{sealed({0x05, 0x03, 0x02, 0x00, 0x10})}, {kReply, 30ms}}},
     Outcome::Answered,
     {Outcome::Answered},
     {Kind::Stray, Kind::Reply}},
    {"exceptionNotRetried",
     2,
     {{{sealed({0x01, 0x83, 0x02})}}},
     Outcome::Exception,
     {Outcome::Exception},
     {Kind::Exception}},
    {"badCrc", 0, {{{spoilt(kReply)}}}, Outcome::Damaged, {Outcome::Damaged}, {Kind::Damaged}},
    {"badCrcThenRetried",
     1,
     {{{spoilt(kReply)}}, {{kReply}}},
     Outcome::Answered,
     {Outcome::Damaged, Outcome::Answered},
     {Kind::Damaged, Kind::Reply}},
    {"cutShortBySilence",
     0,
     {{{Bytes(kReply.begin(), kReply.begin() + 3)}}},
     Outcome::Damaged,
     {Outcome::Damaged},
     {Kind::Damaged}},
    {"silent", 0, {{}}, Outcome::TimedOut, {Outcome::TimedOut}, {Kind::TimedOut}},
    {"silentThroughEveryRetry",
     2,
     {{}, {}, {}},
     Outcome::TimedOut,
     {Outcome::TimedOut, Outcome::TimedOut, Outcome::TimedOut},
     {Kind::TimedOut, Kind::TimedOut, Kind::TimedOut}},
    {"silentThenAnswered",
     1,
     {{}, {{kReply}}},
     Outcome::Answered,
     {Outcome::TimedOut, Outcome::Answered},
     {Kind::TimedOut, Kind::Reply}},
};

// The engine on a real pseudo-terminal, with the test playing the sensor on
// the master side.
class EngineOnPty : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus::openLine(m_port, QString::fromStdString(m_pty.slavePath()), 4800));
        m_engine.emplace(m_port, 4800);
        m_engine->setTap([this](const bus::Traffic& traffic) { m_traffic.push_back(traffic); });
    }

    // The next request the sensor hears, once it is whole.
    Bytes heard()
    {
        Bytes got;
        const bool whole = QTest::qWaitFor(
            [&] {
                std::uint8_t chunk[64];
                const ssize_t n = ::read(m_pty.masterFd(), chunk, sizeof chunk);
                if (n > 0) {
                    got.insert(got.end(), chunk, chunk + n);
                }
                return got.size() >= 8;
            },
            5000);
        EXPECT_TRUE(whole);
        return got;
    }

    void play(const Script& script)
    {
        for (const Chunk& chunk : script) {
            if (chunk.after > 0ms) {
                QTest::qWait(static_cast<int>(chunk.after.count()));
            } else {
                // One turn of the event loop, so the pieces arrive apart.
                QCoreApplication::processEvents();
            }
            m_pty.write(chunk.bytes);
        }
    }

    PseudoTerminal m_pty;
    QSerialPort m_port;
    std::optional<bus::RequestEngine> m_engine;
    std::vector<bus::Traffic> m_traffic;
};

class RequestEngineLine : public EngineOnPty, public testing::WithParamInterface<EngineCase>
{
};

TEST_P(RequestEngineLine, EndsEachAttemptAsTheLineSays)
{
    const EngineCase& c = GetParam();
    const auto frame = rtu::queryFrame(1, 0x03, 0, 1);
    std::optional<bus::Result> result;
    ASSERT_TRUE(
        m_engine->start({frame, 100ms, c.retries}, [&](const bus::Result& r) { result = r; }));
    EXPECT_TRUE(m_engine->busy());
    EXPECT_FALSE(m_engine->start({frame}, [](const bus::Result&) {}));

    for (const Script& script : c.answers) {
        EXPECT_EQ(heard(), Bytes(frame.begin(), frame.end()));
        play(script);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_FALSE(m_engine->busy());
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->attempts, c.attempts);
    if (c.outcome == Outcome::Answered) {
        EXPECT_EQ(result->reply, kReply);
    }
    if (c.outcome == Outcome::Exception) {
        EXPECT_EQ(result->exceptionCode, 0x02);
    }

    std::vector<Kind> received;
    std::size_t sent = 0;
    for (const bus::Traffic& traffic : m_traffic) {
        if (traffic.kind == Kind::Sent) {
            ++sent;
        } else {
            received.push_back(traffic.kind);
        }
    }
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(sent, c.attempts.size());
}

INSTANTIATE_TEST_SUITE_P(Answers, RequestEngineLine, testing::ValuesIn(kCases));

class RequestEngineReplies : public EngineOnPty, public testing::WithParamInterface<ReplyCase>
{
};

// Every reply of the shared table, on a real line, comes out as its verdict
// says: a byte count that does not answer the request is refused even when
// its CRC checks.
TEST_P(RequestEngineReplies, TakeOnlyWhatAnswersTheRequest)
{
    const ReplyCase& c = GetParam();
    const auto request = hex(c.request);
    rtu::RequestFrame frame{};
    std::copy_n(request.begin(), frame.size(), frame.begin());
    std::optional<bus::Result> result;
    ASSERT_TRUE(m_engine->start({frame, 100ms, 0}, [&](const bus::Result& r) { result = r; }));
    EXPECT_EQ(heard(), request);
    m_pty.write(hex(c.reply));
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    switch (c.verdict) {
    case ReplyCase::Verdict::Taken:
        EXPECT_EQ(result->outcome, Outcome::Answered);
        EXPECT_EQ(result->reply, hex(c.reply));
        break;
    case ReplyCase::Verdict::Exception:
        EXPECT_EQ(result->outcome, Outcome::Exception);
        EXPECT_EQ(result->exceptionCode, c.value);
        break;
    case ReplyCase::Verdict::Refused:
        EXPECT_EQ(result->outcome, Outcome::Damaged);
        break;
    case ReplyCase::Verdict::NotOurs:
        EXPECT_EQ(result->outcome, Outcome::TimedOut);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RequestEngineReplies, testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The time-out counts from the request's departure, and its reply time is
// taken from the same moment.
TEST_F(EngineOnPty, TimesOutAfterItsTimeAndNotBefore)
{
    const auto started = std::chrono::steady_clock::now();
    std::optional<bus::Result> result;
    m_engine->start({rtu::queryFrame(1, 0x03, 0, 1), 200ms, 0},
                    [&](const bus::Result& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(result->outcome, Outcome::TimedOut);
}

// `done` may start the next request at once, as a scan does.
TEST_F(EngineOnPty, NextRequestFromDone)
{
    std::vector<Outcome> outcomes;
    std::function<void(const bus::Result&)> again = [&](const bus::Result& r) {
        outcomes.push_back(r.outcome);
        if (outcomes.size() < 3) {
            m_engine->start({rtu::queryFrame(1, 0x03, 0, 1), 100ms, 0}, again);
        }
    };
    m_engine->start({rtu::queryFrame(1, 0x03, 0, 1), 100ms, 0}, again);
    for (int i = 0; i < 3; ++i) {
        heard();
        m_pty.write(kReply);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, 5000));
    EXPECT_EQ(outcomes, std::vector<Outcome>(3, Outcome::Answered));
}

// After a read of the line that found nothing, Qt Serial Port reports an error
// carrying whatever errno an earlier call left. A notifier of the test's own,
// registered before the port's and so dispatched first, empties the line
// each time it turns readable and plants such an errno: the request must
// still wait for its reply, not end as if the cable had been pulled.
class EmptiedLine : public EngineOnPty, public testing::WithParamInterface<int>
{
};

TEST_P(EmptiedLine, IsNoLostLineAndTheReplyIsTaken)
{
    m_engine.reset();
    m_port.close();
    const int own = ::open(m_pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(own, 0);
    int emptied = 0;
    bool emptying = true;
    QSocketNotifier readable(own, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        if (emptying) {
            ::tcflush(own, TCIFLUSH);
            ++emptied;
            errno = GetParam();
        }
    });
    ASSERT_FALSE(bus::openLine(m_port, QString::fromStdString(m_pty.slavePath()), 4800));
    m_engine.emplace(m_port, 4800);

    std::optional<bus::Result> result;
    m_engine->start({rtu::queryFrame(1, 0x03, 0, 1), 5000ms, 0},
                    [&](const bus::Result& r) { result = r; });
    heard();
    for (int burst = 0; burst < 5; ++burst) {
        const int before = emptied;
        m_pty.write(Bytes(4095, 0x55));
        ASSERT_TRUE(QTest::qWaitFor([&] { return emptied > before; }, 2000));
    }
    emptying = false;
    m_pty.write(kReply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 6000));
    EXPECT_EQ(result->outcome, Outcome::Answered) << result->portError.toStdString();
    ::close(own);
}

INSTANTIATE_TEST_SUITE_P(
    StaleErrors, EmptiedLine, testing::Values(EAGAIN, EINTR, EIO), [](const auto& info) {
        return std::string(info.param == EAGAIN ? "EAGAIN" : info.param == EINTR ? "EINTR" : "EIO");
    });

} // namespace

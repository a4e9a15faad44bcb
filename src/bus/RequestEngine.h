#pragma once

#include "bus/ReplyFramer.h"
#include "link/RequestFrame.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QSerialPort;

namespace bus {

// How one attempt, one request frame on the line, ended.
enum class Outcome
{
    Answered,   // the reply expected, CRC checked
    Exception,  // the station answered with an exception
    Damaged,    // what came back had a bad CRC, stopped short, or was noise
    TimedOut,   // no complete reply within the time-out
    PortFailed, // the port reported an error (the device went away)
};

struct Request
{
    rtu::RequestFrame frame{};
    // From the moment the request has left (its wire time after the write)
    // until its reply is complete.
    std::chrono::milliseconds timeout{500};
    // Further attempts after a time-out or a damaged reply; an exception is an
    // answer and is never retried.
    int retries = 0;
};

struct Result
{
    Outcome outcome = Outcome::TimedOut; // of the last attempt
    std::vector<std::uint8_t> reply;     // the reply or the exception frame
    std::uint8_t exceptionCode = 0;
    std::vector<Outcome> attempts; // one per frame sent, in order
    // From writing the last attempt's request to its reply's completion.
    std::chrono::nanoseconds replyTime{0};
    QString portError;
};

// One frame that went over the line, for a monitor.
struct Traffic
{
    enum class Kind
    {
        Sent,
        Reply,
        Exception,
        Stray,    // a good frame for someone else, ignored
        Damaged,  // bytes that made no good frame
        TimedOut, // the time-out struck with nothing received
    };

    Kind kind = Kind::Sent;
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

// One request at a time on an open QSerialPort, driven by its signals and two
// timers: a reply ends when its content says it is complete and its CRC
// checks, or when the line has been silent for 3.5 character times; each
// attempt has a time-out. Nothing blocks and no event loop is nested, so it
// runs in a window's thread as well as in a command-line program. The port is
// the engine's while it lives: it sets the terminal's VMIN for each reply and
// puts it back to QSerialPort's 0 when it goes.
class RequestEngine : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const Result&)>;
    using Tap = std::function<void(const Traffic&)>;

    // `baud` is the line's rate, for the silence that ends a frame.
    RequestEngine(QSerialPort& port, int baud, QObject* parent = nullptr);
    ~RequestEngine() override;

    // Sends `request`; `done` is called from the event loop when it ends, and
    // may start the next request. Returns false, and does nothing, while a
    // request is in flight.
    bool start(const Request& request, Done done);
    // Drops the request in flight without calling its `done`.
    void cancel();
    bool busy() const { return static_cast<bool>(m_done); }

    // Sees every frame sent and received, as it happens.
    void setTap(Tap tap) { m_tap = std::move(tap); }

private:
    void sendAttempt();
    void onReadyRead();
    void onSilence();
    void onTimeout();
    void onError();
    void cutFrames(bool silent);
    void endAttempt(Outcome outcome, std::size_t replyLength);
    void writeFrame(std::span<const std::uint8_t> frame);
    std::size_t bytesStillDue() const;
    void drainLine();
    void wakeAfter(std::size_t bytes);
    void tap(Traffic::Kind kind, std::span<const std::uint8_t> bytes);

    QSerialPort& m_port;
    QTimer m_silence;
    QTimer m_timeout;
    std::chrono::milliseconds m_wireTime{0};
    std::chrono::nanoseconds m_gap{0};
    std::chrono::steady_clock::time_point m_lastByteAt;
    unsigned m_wakeThreshold = 0; // the line's VMIN as last set

    Request m_request;
    Expectation m_expected;
    Done m_done;
    Result m_result;
    int m_attemptsLeft = 0;
    std::uint64_t m_attempt = 0; // counts every attempt sent
    std::chrono::steady_clock::time_point m_sentAt;
    std::vector<std::uint8_t> m_held;
    Tap m_tap;
};

} // namespace bus

#pragma once

#include "bus/ReplyFramer.h"
#include "link/RequestFrame.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

// Qt's timers count whole milliseconds: rounding up keeps a silence at least
// 3.5 character times, and a time-out at least what was asked. The request's
// wire time is counted the same way on every driver.
inline std::chrono::milliseconds wholeMillisecondsAbove(std::chrono::nanoseconds span)
{
    return std::chrono::milliseconds((span.count() + 999'999) / 1'000'000);
}

// The decisions of one request at a time, whatever wakes it: a reply ends
// when its content says it is complete and its CRC checks, or when the line
// has been silent for 3.5 character times; each attempt has a time-out. The
// driver that derives from it owns the line and two timers, reads the line
// and tells it what happened (`received`, `silenceDue`, `timeoutDue`,
// `portFailed`); the window's scan drives it from Qt's event loop
// (RequestEngine), the command line from a loop of its own. The driver's
// line is the core's while it lives: unless the driver rests between bytes
// it sets the terminal's VMIN for each reply, and the driver puts it back to
// QSerialPort's 0 (`restoreWake`) when it goes.
class RequestCore
{
public:
    using Done = std::function<void(const Result&)>;
    using Tap = std::function<void(const Traffic&)>;

    RequestCore(const RequestCore&) = delete;
    RequestCore& operator=(const RequestCore&) = delete;
    virtual ~RequestCore() = default;

    // Sends `request`; `done` is called when it ends, from the driver's loop,
    // and may start the next request. Returns false, and does nothing, while
    // a request is in flight.
    bool start(const Request& request, Done done);
    // Drops the request in flight without calling its `done`.
    void cancel();
    bool busy() const { return static_cast<bool>(m_done); }

    // Sees every frame sent and received, as it happens.
    void setTap(Tap tap) { m_tap = std::move(tap); }

protected:
    // `baud` is the line's rate, for the silence that ends a frame.
    explicit RequestCore(int baud);

    // What the driver reports.
    void received(std::span<const std::uint8_t> bytes);
    void silenceDue();
    void timeoutDue();
    void portFailed(const QString& why);
    // The rest asked for with `rest` is over and the line had nothing new.
    void restedInVain();
    void restoreWake() { wakeAfter(0); }

    // What the core asks of its driver.
    virtual int descriptor() const = 0; // the open line's, or -1
    virtual void armSilence(std::chrono::nanoseconds after) = 0;
    virtual void stopSilence() = 0;
    virtual bool silenceArmed() const = 0;
    virtual void armTimeout(std::chrono::nanoseconds after) = 0;
    virtual void stopTimeout() = 0;
    // Bytes the driver has read from the line and not yet passed on.
    virtual void takeBuffered(std::vector<std::uint8_t>& into) = 0;
    // What the descriptor did not take of a frame at once.
    virtual void writeRest(std::span<const std::uint8_t> rest) = 0;
    virtual void discardInput() = 0;
    // A driver that can stop watching the line for a while: `rest` asks it
    // to look again only after `span` (reporting what came with `received`,
    // or `restedInVain`); `stopResting` ends a rest early. Without it each
    // byte of a slow reply wakes the program, and the terminal's VMIN only
    // spares the return to the program, not the wake.
    virtual bool restsBetweenBytes() const { return false; }
    virtual void rest(std::chrono::nanoseconds span) { static_cast<void>(span); }
    virtual void stopResting() {}

private:
    void sendAttempt();
    void cutFrames(bool silent);
    void endAttempt(Outcome outcome, std::size_t replyLength);
    void writeFrame(std::span<const std::uint8_t> frame);
    std::size_t bytesStillDue() const;
    void drainLine();
    void wakeAfter(std::size_t bytes);
    void tap(Traffic::Kind kind, std::span<const std::uint8_t> bytes);

    std::chrono::milliseconds m_wireTime{0};
    std::chrono::nanoseconds m_gap{0};
    std::int64_t m_characterTime = 0; // ns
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

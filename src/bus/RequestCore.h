#pragma once

#include "bus/Line.h"
#include "link/FrameEnd.h"
#include "link/ReplyDecoder.h"
#include "link/RequestFrame.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace bus {

// How one attempt, one request frame on the line, ended.
enum class Outcome
{
    Answered,   // the reply expected, CRC checked
    Exception,  // the station answered with an exception
    Damaged,    // what came back had a bad CRC, stopped short, was of the wrong size, or was noise
    TimedOut,   // no complete reply within the time-out
    PortFailed, // the line was lost (the device went away)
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
    // Damaged: why the last attempt's reply was refused (a bad CRC, cut
    // short, a byte count the request did not ask for); None otherwise.
    rtu::ReplyVerdict refused;
};

// One frame that went over the line, for a monitor.
struct Traffic
{
    enum class Kind
    {
        Sent,
        Reply,
        Exception,
        Stray,    // a good frame for someone else, or bytes while no request waits
        Damaged,  // bytes that made no good reply
        TimedOut, // the time-out struck with nothing received
    };

    Kind kind = Kind::Sent;
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
};

// Qt's timers count whole milliseconds: rounding up keeps a silence at least
// 3.5 character times, and a time-out at least what was asked. The request's
// wire time is counted the same way on every line.
inline std::chrono::milliseconds wholeMillisecondsAbove(std::chrono::nanoseconds span)
{
    return std::chrono::milliseconds((span.count() + 999'999) / 1'000'000);
}

// One request at a time on a line it does not own, and nothing else: the
// request goes out, its reply ends where the framing rule says (its length
// in with its CRC checked, or the silence after it), replies of other
// stations are passed over, each attempt has a time-out, and a time-out or a
// damaged reply is retried. It never touches the line itself: it tells the
// line what to send, when to wake it, and how many bytes its reply still
// needs, and takes every time from the line.
class RequestCore : private LineUser
{
public:
    using Done = std::function<void(const Result&)>;
    using Tap = std::function<void(const Traffic&)>;

    // The line outlives the core.
    explicit RequestCore(Line& line);
    ~RequestCore();
    RequestCore(const RequestCore&) = delete;
    RequestCore& operator=(const RequestCore&) = delete;

    // Sends `request`; `done` is called when it ends, from the line's loop,
    // and may start the next request. Returns false, and does nothing, while
    // a request is in flight.
    bool start(const Request& request, Done done);
    // Drops the request in flight without calling its `done`.
    void cancel();
    bool busy() const { return static_cast<bool>(m_done); }

    // Sees every frame sent and received, as it happens, and the bytes that
    // come while no request is in flight (a late reply, noise).
    void setTap(Tap tap) { m_tap = std::move(tap); }

    // The line now runs at another rate (a search over every rate sets it
    // from one to the next): the silence and the request's wire time are
    // worked out again. Between requests only.
    void retime();

private:
    using TimePoint = LineClock::time_point;

    void bytesArrived(std::span<const std::uint8_t> bytes, TimePoint readAt) override;
    void lineLost(const std::string& why) override;
    void wake(TimePoint now) override;

    void sendAttempt();
    void cutFrames(bool silent, TimePoint at);
    void endAttempt(Outcome outcome, std::size_t replyLength, const rtu::ReplyVerdict& refused,
                    TimePoint at);
    std::size_t bytesStillDue() const;
    void askWake();
    void tap(Traffic::Kind kind, std::span<const std::uint8_t> bytes, TimePoint at);

    Line& m_line;
    rtu::FrameTiming m_timing;
    std::chrono::milliseconds m_wireTime{0};

    Request m_request;
    rtu::ExpectedReply m_expected;
    Done m_done;
    Result m_result;
    int m_attemptsLeft = 0;
    std::uint64_t m_attempt = 0; // counts every attempt sent
    TimePoint m_sentAt;
    TimePoint m_timeoutAt;
    // When the silence ends the bytes held; unset while none are held.
    std::optional<TimePoint> m_silenceAt;
    std::optional<TimePoint> m_wakeAt; // as last asked of the line
    TimePoint m_lastByteAt;
    std::vector<std::uint8_t> m_held;
    Tap m_tap;
};

} // namespace bus

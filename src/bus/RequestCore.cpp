/*
 * Carries a request through its attempts as a state machine driven by the line's callbacks. Each
 * send sets a deadline; arriving bytes and wakes both lead to cutting the held bytes into frames,
 * and the first piece that decides the attempt either finishes the request or sends it again. The
 * stored `done` doubles as the busy flag, so setting and clearing it marks where a request begins
 * and ends.
 */
#include "bus/RequestCore.h"

#include "bus/ReplyFramer.h"
#include "link/LineTiming.h"

#include <algorithm>

namespace bus {

namespace {

// Address, function, exception code and CRC: no answer is shorter.
constexpr std::size_t kShortestAnswer = 5;

} // namespace

// The wire time is worked out from a default frame, so it holds for requests of that same length
// and changes with the rate alone, in retime().
RequestCore::RequestCore(Line& line)
    : m_line(line), m_timing(rtu::frameTiming(line.characterRate())),
      m_wireTime(wholeMillisecondsAbove(std::chrono::nanoseconds(
          rtu::wireTimeNs(rtu::RequestFrame{}.size(), line.characterRate()))))
{
    m_line.setUser(this);
}

void RequestCore::retime()
{
    m_timing = rtu::frameTiming(m_line.characterRate());
    m_wireTime = wholeMillisecondsAbove(std::chrono::nanoseconds(
        rtu::wireTimeNs(rtu::RequestFrame{}.size(), m_line.characterRate())));
}

// Detaches from the line last, so that it keeps no pointer to a destroyed core.
RequestCore::~RequestCore()
{
    cancel();
    m_line.setUser(nullptr);
}

bool RequestCore::start(const Request& request, Done done)
{
    // An empty `done` is refused because busy() reads it: the request would go out and its reply
    // be taken for a stray.
    if (busy() || !done) {
        return false;
    }
    m_request = request;
    m_expected = rtu::expectedReply(request.frame);
    m_done = std::move(done);
    // Emptied, not replaced: a poll then allocates nothing for its result.
    m_result.outcome = Outcome::TimedOut;
    m_result.reply.clear();
    m_result.exceptionCode = 0;
    m_result.attempts.clear();
    m_result.replyTime = std::chrono::nanoseconds(0);
    m_result.portError.clear();
    m_result.refused = {};
    // A negative retry count still gives one attempt; retries = 2 gives three.
    m_attemptsLeft = 1 + std::max(0, request.retries);
    sendAttempt();
    return true;
}

void RequestCore::cancel()
{
    m_line.cancelWake();
    m_wakeAt.reset();
    m_line.expectBytes(0);
    m_held.clear();
    m_silenceAt.reset();
    m_done = nullptr;
}

void RequestCore::sendAttempt()
{
    --m_attemptsLeft;
    // Lets wake() see that a new attempt has begun even though busy() is true before and after.
    ++m_attempt;
    m_held.clear();
    m_silenceAt.reset();
    // Before the write: a line that waits for this many bytes must be told
    // before the reply can begin.
    m_line.expectBytes(bytesStillDue());
    m_sentAt = m_line.send(m_request.frame);
    tap(Traffic::Kind::Sent, m_request.frame, m_sentAt);
    // With a wire time of 9 ms and a time-out of 500 ms, the deadline falls 509 ms after the
    // write.
    m_timeoutAt = m_sentAt + m_wireTime + m_request.timeout;
    askWake();
}

void RequestCore::bytesArrived(std::span<const std::uint8_t> bytes, TimePoint readAt)
{
    if (!busy()) {
        // Nobody asked: a late reply to a request given up, or noise.
        if (!bytes.empty()) {
            tap(Traffic::Kind::Stray, bytes, readAt);
        }
        return;
    }
    m_lastByteAt = readAt;
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    cutFrames(false, readAt);
}

void RequestCore::wake(TimePoint now)
{
    if (!busy()) {
        return;
    }
    m_wakeAt.reset();
    const auto attempt = m_attempt;
    // Silence is judged before the time-out, so a reply already complete when both are due still
    // counts.
    if (m_silenceAt && now >= *m_silenceAt) {
        cutFrames(true, now);
        // The attempt this wake was for is over. With no request left, going on could end it a
        // second time and call an empty m_done.
        if (attempt != m_attempt || !busy()) {
            return;
        }
    }
    if (now >= m_timeoutAt) {
        // Bytes that came but never made a frame are a damaged reply, not
        // silence.
        const rtu::ReplyVerdict refused =
            m_held.empty() ? rtu::ReplyVerdict{} : cutAtSilence(m_expected, m_held).refused;
        endAttempt(m_held.empty() ? Outcome::TimedOut : Outcome::Damaged, m_held.size(), refused,
                   now);
        return;
    }
    askWake();
}

// A lost line is not retried. Passing m_sentAt makes the reply time zero, and the length of 0
// sends bytes already held to the tap as stray.
void RequestCore::lineLost(const std::string& why)
{
    if (busy()) {
        m_result.portError = QString::fromStdString(why);
        endAttempt(Outcome::PortFailed, 0, {}, m_sentAt);
    }
}

// Asks for no more than the shortest answer until that much is in, since an exception may come
// instead of the reply. For an expected 25 bytes: 5 with none held, 2 with three held, 20 with
// five held, and 1 once 25 are in.
std::size_t RequestCore::bytesStillDue() const
{
    const std::size_t held = m_held.size();
    std::size_t due = m_expected.length > held ? m_expected.length - held : 1;
    if (held < kShortestAnswer) {
        due = std::min(due, kShortestAnswer - held);
    }
    return std::max<std::size_t>(due, 1);
}

// Stray frames are cut off the front and the rest is looked at again; every other kind leaves the
// loop. Strays do not move the deadline.
void RequestCore::cutFrames(bool silent, TimePoint at)
{
    while (busy() && !m_held.empty()) {
        const Cut cut = silent ? cutAtSilence(m_expected, m_held) : cutArriving(m_expected, m_held);
        switch (cut.kind) {
        case Cut::Kind::Incomplete: {
            const bool pending = rtu::lengthPending(rtu::Direction::Reply, m_held);
            // Counted from the last byte read, so each arrival that leaves the frame incomplete
            // pushes the silence back.
            m_silenceAt =
                m_lastByteAt + std::chrono::nanoseconds(rtu::silenceEndNs(m_timing, pending, 0));
            m_line.expectBytes(bytesStillDue());
            askWake();
            return;
        }
        case Cut::Kind::Reply:
            endAttempt(Outcome::Answered, cut.length, {}, at);
            return;
        case Cut::Kind::Exception:
            endAttempt(Outcome::Exception, cut.length, {}, at);
            return;
        case Cut::Kind::Damaged:
            endAttempt(Outcome::Damaged, cut.length, cut.refused, at);
            return;
        case Cut::Kind::Stray:
            tap(Traffic::Kind::Stray, std::span(m_held).first(cut.length), at);
            m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(cut.length));
            break;
        }
    }
    // Only strays were held and they are gone, so the wake goes back to the time-out.
    if (busy() && m_silenceAt) {
        m_silenceAt.reset();
        askWake();
    }
}

// `replyLength` must not exceed the bytes held. `piece` is a view into m_held, so the result is
// copied from it before m_held is cleared.
void RequestCore::endAttempt(Outcome outcome, std::size_t replyLength,
                             const rtu::ReplyVerdict& refused, TimePoint at)
{
    const auto piece = std::span<const std::uint8_t>(m_held).first(replyLength);
    m_result.attempts.push_back(outcome);
    switch (outcome) {
    case Outcome::Answered:
        tap(Traffic::Kind::Reply, piece, at);
        break;
    case Outcome::Exception:
        tap(Traffic::Kind::Exception, piece, at);
        // The code follows the address and the function, hence index 2.
        m_result.exceptionCode = piece[2];
        break;
    case Outcome::Damaged:
        tap(Traffic::Kind::Damaged, piece, at);
        break;
    case Outcome::TimedOut:
        tap(Traffic::Kind::TimedOut, piece, at);
        break;
    case Outcome::PortFailed:
        break;
    }
    // What came with the reply, after its end, answers nothing.
    if (const auto after = std::span<const std::uint8_t>(m_held).subspan(replyLength);
        !after.empty()) {
        tap(Traffic::Kind::Stray, after, at);
    }

    // sendAttempt() has already counted this attempt off, so m_attemptsLeft holds those not yet
    // sent.
    const bool retry =
        (outcome == Outcome::Damaged || outcome == Outcome::TimedOut) && m_attemptsLeft > 0;
    if (retry) {
        m_held.clear();
        // What is still on its way belongs to the attempt given up.
        m_line.discardInput();
        sendAttempt();
        return;
    }
    m_result.outcome = outcome;
    m_result.reply.assign(piece.begin(), piece.end());
    m_result.refused = refused;
    m_result.replyTime = at - m_sentAt;
    m_held.clear();
    m_silenceAt.reset();
    m_line.cancelWake();
    m_wakeAt.reset();
    m_line.expectBytes(0);
    // Cleared before the call, so that `done` can start the next request.
    Done done = std::move(m_done);
    // A moved-from std::function need not be empty, and busy() must be false here.
    m_done = nullptr;
    // `done` gets m_result itself, which start() empties: it must read what it needs before
    // starting another request.
    done(m_result);
}

void RequestCore::askWake()
{
    TimePoint at = m_timeoutAt;
    if (m_silenceAt && *m_silenceAt < at) {
        at = *m_silenceAt;
    }
    // The line is asked again only when the time changes, so m_wakeAt has to be reset whenever a
    // wake strikes or is cancelled.
    if (m_wakeAt != at) {
        m_wakeAt = at;
        m_line.wakeAt(at);
    }
}

void RequestCore::tap(Traffic::Kind kind, std::span<const std::uint8_t> bytes, TimePoint at)
{
    if (m_tap) {
        m_tap({kind, {bytes.begin(), bytes.end()}, at});
    }
}

} // namespace bus

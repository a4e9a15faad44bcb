#include "bus/RequestCore.h"

#include "link/LineTiming.h"
#include "link/FrameEnd.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace bus {

namespace {

using Clock = std::chrono::steady_clock;

// Address, function, exception code and CRC: no answer is shorter.
constexpr std::size_t kShortestAnswer = 5;

} // namespace

RequestCore::RequestCore(int baud)
    : m_wireTime(wholeMillisecondsAbove(
          std::chrono::nanoseconds(rtu::wireTimeNs(rtu::RequestFrame{}.size(), baud)))),
      m_gap(rtu::interFrameGapNs(baud)), m_characterTime(rtu::characterTimeNs(baud))
{
}

bool RequestCore::start(const Request& request, Done done)
{
    if (busy() || !done) {
        return false;
    }
    m_request = request;
    m_expected = expectationFor(request.frame);
    m_done = std::move(done);
    // Emptied, not replaced: a poll then allocates nothing for its result.
    m_result.outcome = Outcome::TimedOut;
    m_result.reply.clear();
    m_result.exceptionCode = 0;
    m_result.attempts.clear();
    m_result.replyTime = std::chrono::nanoseconds(0);
    m_result.portError.clear();
    m_attemptsLeft = 1 + std::max(0, request.retries);
    sendAttempt();
    return true;
}

void RequestCore::cancel()
{
    stopResting();
    stopSilence();
    stopTimeout();
    m_held.clear();
    m_done = nullptr;
}

void RequestCore::sendAttempt()
{
    --m_attemptsLeft;
    m_held.clear();
    if (!restsBetweenBytes()) {
        wakeAfter(bytesStillDue());
    }
    const auto frame = m_request.frame;
    const auto attempt = ++m_attempt;
    m_sentAt = Clock::now();
    tap(Traffic::Kind::Sent, frame);
    writeFrame(frame);
    // A port that fails on the write has ended this attempt already, and its
    // `done` may have started the next request.
    if (attempt == m_attempt && busy()) {
        armTimeout(m_request.timeout + m_wireTime);
    }
}

void RequestCore::writeFrame(std::span<const std::uint8_t> frame)
{
#ifdef Q_OS_UNIX
    // Straight to the descriptor: QSerialPort's own write path would buffer
    // the frame and wake the event loop once more to write it, and then again
    // when the line can take more, a cost every poll would pay.
    const ssize_t written = ::write(descriptor(), frame.data(), frame.size());
    if (written == static_cast<ssize_t>(frame.size())) {
        return;
    }
    frame = frame.subspan(written > 0 ? static_cast<std::size_t>(written) : 0);
#endif
    writeRest(frame);
}

void RequestCore::received(std::span<const std::uint8_t> bytes)
{
    if (!busy()) {
        // Nobody asked: a late reply to a request given up, or noise.
        if (!bytes.empty()) {
            tap(Traffic::Kind::Stray, bytes);
        }
        return;
    }
    m_lastByteAt = Clock::now();
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    cutFrames(false);
}

void RequestCore::silenceDue()
{
    if (!busy()) {
        return;
    }
    // The timer runs from the first byte of a pause-free run; it is not
    // restarted for every byte that follows, which would cost a timer per
    // byte on a slow line.
    const auto quiet = Clock::now() - m_lastByteAt;
    // A frame still short of the length it announces may be held up in a
    // USB adapter (whose latency timer holds bytes for up to 16 ms): it gets
    // the framer's longer hold before it counts as cut short.
    const std::chrono::nanoseconds needed =
        awaitingRest(m_expected, m_held)
            ? std::max(m_gap, std::chrono::nanoseconds(rtu::kAdapterHoldNs))
            : m_gap;
    if (quiet < needed) {
        armSilence(needed - quiet);
        return;
    }
    cutFrames(true);
}

std::size_t RequestCore::bytesStillDue() const
{
    const std::size_t held = m_held.size();
    std::size_t due = m_expected.length > held ? m_expected.length - held : 1;
    if (held < kShortestAnswer) {
        due = std::min(due, kShortestAnswer - held);
    }
    return std::max<std::size_t>(due, 1);
}

void RequestCore::wakeAfter(std::size_t bytes)
{
#ifdef Q_OS_UNIX
    // The terminal's VMIN: poll() reports the line readable only once this
    // many bytes are in, so a reply trickling in at 9600 baud returns to the
    // program once or twice instead of once a byte (the kernel still looks
    // at every byte). It never holds back an answer: it asks for no more
    // than the shortest answer still possible, and what stays short of it is
    // caught by the time-out.
    const auto wanted = static_cast<cc_t>(std::min<std::size_t>(bytes, 255));
    const int line = descriptor();
    if (wanted == m_wakeThreshold || line < 0) {
        return;
    }
    termios settings{};
    if (::tcgetattr(line, &settings) != 0) {
        return;
    }
    settings.c_cc[VMIN] = wanted;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(line, TCSANOW, &settings) == 0) {
        m_wakeThreshold = wanted;
    }
#else
    Q_UNUSED(bytes);
#endif
}

void RequestCore::cutFrames(bool silent)
{
    while (busy() && !m_held.empty()) {
        const Cut cut = silent ? cutAtSilence(m_expected, m_held) : cutArriving(m_expected, m_held);
        switch (cut.kind) {
        case Cut::Kind::Incomplete:
            // The rest cannot be in before its wire time: a driver that can
            // leaves the line alone until then instead of waking for every
            // byte of it, and the silence is judged when it looks again.
            if (restsBetweenBytes()) {
                stopSilence();
                rest(static_cast<std::int64_t>(bytesStillDue()) *
                     std::chrono::nanoseconds(m_characterTime));
                return;
            }
            if (!silenceArmed()) {
                armSilence(m_gap);
            }
            wakeAfter(bytesStillDue());
            return;
        case Cut::Kind::Reply:
            endAttempt(Outcome::Answered, cut.length);
            return;
        case Cut::Kind::Exception:
            endAttempt(Outcome::Exception, cut.length);
            return;
        case Cut::Kind::Damaged:
            endAttempt(Outcome::Damaged, cut.length);
            return;
        case Cut::Kind::Stray: {
            const auto end = m_held.begin() + static_cast<std::ptrdiff_t>(cut.length);
            tap(Traffic::Kind::Stray, std::span(m_held).first(cut.length));
            m_held.erase(m_held.begin(), end);
            break;
        }
        }
    }
    stopSilence();
}

void RequestCore::drainLine()
{
    takeBuffered(m_held);
#ifdef Q_OS_UNIX
    // Bytes short of the wake-up threshold are still in the terminal.
    std::uint8_t chunk[256];
    for (ssize_t n; (n = ::read(descriptor(), chunk, sizeof chunk)) > 0;) {
        m_held.insert(m_held.end(), chunk, chunk + n);
    }
#endif
}

void RequestCore::timeoutDue()
{
    if (busy()) {
        drainLine();
        // Bytes that came but never made a frame are a damaged reply, not
        // silence.
        endAttempt(m_held.empty() ? Outcome::TimedOut : Outcome::Damaged, m_held.size());
    }
}

void RequestCore::portFailed(const QString& why)
{
    if (busy()) {
        m_result.portError = why;
        endAttempt(Outcome::PortFailed, 0);
    }
}

void RequestCore::restedInVain()
{
    // Nothing came while the line was left alone: the quiet since the last
    // byte decides, as for any pause.
    silenceDue();
}

void RequestCore::endAttempt(Outcome outcome, std::size_t replyLength)
{
    stopResting();
    stopSilence();
    stopTimeout();
    const auto now = Clock::now();
    const auto piece = std::span<const std::uint8_t>(m_held).first(replyLength);
    m_result.attempts.push_back(outcome);
    switch (outcome) {
    case Outcome::Answered:
        tap(Traffic::Kind::Reply, piece);
        break;
    case Outcome::Exception:
        tap(Traffic::Kind::Exception, piece);
        m_result.exceptionCode = piece[2];
        break;
    case Outcome::Damaged:
        tap(Traffic::Kind::Damaged, piece);
        break;
    case Outcome::TimedOut:
        tap(Traffic::Kind::TimedOut, piece);
        break;
    case Outcome::PortFailed:
        break;
    }

    const bool retry = (outcome == Outcome::Damaged || outcome == Outcome::TimedOut) &&
                       m_attemptsLeft > 0 && busy();
    if (retry) {
        m_held.clear();
        // What is still on its way belongs to the attempt given up.
        discardInput();
        sendAttempt();
        return;
    }
    m_result.outcome = outcome;
    m_result.reply.assign(piece.begin(), piece.end());
    m_held.clear();
    m_result.replyTime = now - m_sentAt;
    if (!busy()) {
        return;
    }
    // Cleared before the call, so that `done` can start the next request.
    Done done = std::move(m_done);
    m_done = nullptr;
    done(m_result);
}

void RequestCore::tap(Traffic::Kind kind, std::span<const std::uint8_t> bytes)
{
    if (m_tap) {
        m_tap({kind, {bytes.begin(), bytes.end()}, Clock::now()});
    }
}

} // namespace bus

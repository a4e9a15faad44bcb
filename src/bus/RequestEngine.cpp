#include "bus/RequestEngine.h"

#include "link/LineTiming.h"

#include <QSerialPort>

namespace bus {

namespace {

using Clock = std::chrono::steady_clock;

// Qt's timers count whole milliseconds: rounding up keeps the silence at
// least 3.5 character times, and the time-out at least what was asked.
std::chrono::milliseconds wholeMillisecondsAbove(std::int64_t ns)
{
    return std::chrono::milliseconds((ns + 999'999) / 1'000'000);
}

} // namespace

RequestEngine::RequestEngine(QSerialPort& port, int baud, QObject* parent)
    : QObject(parent), m_port(port),
      m_wireTime(wholeMillisecondsAbove(rtu::wireTimeNs(rtu::RequestFrame{}.size(), baud)))
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    m_silence.setInterval(wholeMillisecondsAbove(rtu::interFrameGapNs(baud)));
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &RequestEngine::onSilence);
    connect(&m_timeout, &QTimer::timeout, this, &RequestEngine::onTimeout);
    connect(&m_port, &QSerialPort::readyRead, this, &RequestEngine::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &RequestEngine::onError);
}

bool RequestEngine::start(const Request& request, Done done)
{
    if (busy() || !done) {
        return false;
    }
    m_request = request;
    m_expected = expectationFor(request.frame);
    m_done = std::move(done);
    m_result = Result{};
    m_attemptsLeft = 1 + std::max(0, request.retries);
    sendAttempt();
    return true;
}

void RequestEngine::cancel()
{
    m_silence.stop();
    m_timeout.stop();
    m_held.clear();
    m_done = nullptr;
}

void RequestEngine::sendAttempt()
{
    --m_attemptsLeft;
    m_held.clear();
    const auto& frame = m_request.frame;
    m_sentAt = Clock::now();
    m_port.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    // QSerialPort would otherwise wait for the next pass of the event loop.
    m_port.flush();
    m_timeout.start(m_request.timeout + m_wireTime);
    tap(Traffic::Kind::Sent, {frame.begin(), frame.end()});
}

void RequestEngine::onReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    if (!busy()) {
        // Nobody asked: a late reply to a request given up, or noise.
        if (!bytes.isEmpty()) {
            tap(Traffic::Kind::Stray, {bytes.begin(), bytes.end()});
        }
        return;
    }
    m_held.insert(m_held.end(), bytes.begin(), bytes.end());
    cutFrames(false);
}

void RequestEngine::onSilence()
{
    if (busy()) {
        cutFrames(true);
    }
}

void RequestEngine::cutFrames(bool silent)
{
    while (busy() && !m_held.empty()) {
        const Cut cut = silent ? cutAtSilence(m_expected, m_held) : cutArriving(m_expected, m_held);
        switch (cut.kind) {
        case Cut::Kind::Incomplete:
            m_silence.start();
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
            tap(Traffic::Kind::Stray, {m_held.begin(), end});
            m_held.erase(m_held.begin(), end);
            break;
        }
        }
    }
    m_silence.stop();
}

void RequestEngine::onTimeout()
{
    if (busy()) {
        endAttempt(Outcome::TimedOut, m_held.size());
    }
}

void RequestEngine::onError()
{
    const QSerialPort::SerialPortError error = m_port.error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        return;
    }
    if (busy() && (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                   error == QSerialPort::WriteError)) {
        m_result.portError = m_port.errorString();
        m_port.clearError();
        endAttempt(Outcome::PortFailed, 0);
        return;
    }
    m_port.clearError();
}

void RequestEngine::endAttempt(Outcome outcome, std::size_t replyLength)
{
    m_silence.stop();
    m_timeout.stop();
    const auto now = Clock::now();
    std::vector<std::uint8_t> piece(m_held.begin(),
                                    m_held.begin() + static_cast<std::ptrdiff_t>(replyLength));
    m_held.clear();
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
        // What is still on its way belongs to the attempt given up.
        m_port.clear(QSerialPort::Input);
        sendAttempt();
        return;
    }
    m_result.outcome = outcome;
    m_result.reply = std::move(piece);
    m_result.replyTime = now - m_sentAt;
    if (!busy()) {
        return;
    }
    // Cleared before the call, so that `done` can start the next request.
    Done done = std::move(m_done);
    m_done = nullptr;
    done(m_result);
}

void RequestEngine::tap(Traffic::Kind kind, std::vector<std::uint8_t> bytes)
{
    if (m_tap) {
        m_tap({kind, std::move(bytes), Clock::now()});
    }
}

} // namespace bus

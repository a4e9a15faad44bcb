#include "cli/LineEngine.h"

#include <QSerialPort>

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

// How long a write waits for room in a full output queue before it leaves
// the rest unsent, so that the attempt times out.
constexpr int kRoomWaitMs = 1000;

} // namespace

LineEngine::LineEngine(Loop& loop, QSerialPort& port, int baud)
    : RequestCore(baud), m_descriptor(port.isOpen() ? static_cast<int>(port.handle()) : -1),
      m_silence(loop, [this] { silenceDue(); }),
      m_timeout(
          loop, [this] { timeoutDue(); }, Loop::Timer::Arming::Lazy),
      m_rest(loop, [this] { restDue(); }), m_reader(loop, m_descriptor, [this] { onReadable(); })
{
    m_bytes.reserve(256);
}

void LineEngine::onReadable()
{
    takeLine(false);
}

void LineEngine::takeLine(bool afterRest)
{
    m_bytes.clear();
    std::uint8_t chunk[256];
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(descriptor(), chunk, sizeof chunk);
        if (n > 0) {
            m_bytes.insert(m_bytes.end(), chunk, chunk + n);
            // Short of a full chunk is all there was: no read to find out.
            if (static_cast<std::size_t>(n) < sizeof chunk) {
                break;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Readable with nothing to read is a line that hung up. After a
        // rest nothing may simply have come: the terminal's VMIN of 0 makes
        // an empty read return 0 there, and a line that did hang up is
        // readable and says so at the next look.
        if (m_bytes.empty() && ((n == 0 && !afterRest) || (n < 0 && errno != EAGAIN))) {
            failure = n == 0 ? EIO : errno;
        }
        break;
    }
    if (failure != 0) {
        // As QSerialPort does on a resource error: the line is not read
        // again, and only a request in flight ends with it.
        m_failed = true;
        m_reader.setEnabled(false);
        portFailed(qt_error_string(failure));
        return;
    }
    if (afterRest && m_bytes.empty()) {
        restedInVain();
        return;
    }
    received(m_bytes);
}

void LineEngine::rest(std::chrono::nanoseconds span)
{
    m_reader.setEnabled(false);
    m_rest.start(span);
}

void LineEngine::restDue()
{
    m_reader.setEnabled(!m_failed);
    takeLine(true);
}

void LineEngine::stopResting()
{
    if (m_rest.active()) {
        m_rest.stop();
        m_reader.setEnabled(!m_failed);
    }
}

int LineEngine::descriptor() const
{
    return m_descriptor;
}

void LineEngine::armSilence(std::chrono::nanoseconds after)
{
    m_silence.start(after);
}

void LineEngine::stopSilence()
{
    m_silence.stop();
}

bool LineEngine::silenceArmed() const
{
    return m_silence.active();
}

void LineEngine::armTimeout(std::chrono::nanoseconds after)
{
    m_timeout.start(after);
}

void LineEngine::stopTimeout()
{
    m_timeout.stop();
}

void LineEngine::takeBuffered(std::vector<std::uint8_t>&)
{
    // Everything read has been passed on at once.
}

void LineEngine::writeRest(std::span<const std::uint8_t> rest)
{
    while (!rest.empty()) {
        const ssize_t n = ::write(descriptor(), rest.data(), rest.size());
        if (n > 0) {
            rest = rest.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd room{descriptor(), POLLOUT, 0};
            if (::poll(&room, 1, kRoomWaitMs) > 0) {
                continue;
            }
            return;
        }
        portFailed(qt_error_string(n < 0 ? errno : EIO));
        return;
    }
}

void LineEngine::discardInput()
{
    ::tcflush(descriptor(), TCIFLUSH);
}

} // namespace cli

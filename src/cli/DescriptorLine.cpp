#include "cli/DescriptorLine.h"

#ifdef WX_CLI_PLAIN_LOOP

#include "link/LineTiming.h"
#include "serial/SerialErrorText.h"

#include <QSerialPort>

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

namespace {

using bus::LineClock;

// How long a write waits for room in a full output queue before it leaves
// the rest unsent, so that the attempt times out.
constexpr int kRoomWaitMs = 1000;

} // namespace

DescriptorLine::DescriptorLine(Loop& loop, QSerialPort& port, int baud)
    : m_descriptor(port.isOpen() ? static_cast<int>(port.handle()) : -1), m_baud(baud),
      m_characterNs(rtu::characterTimeNs(baud)),
      m_wake(
          loop, [this] { wakeDue(); }, Loop::Timer::Arming::Lazy),
      m_rest(loop, [this] { restOver(); }), m_lossReport(loop, [this] { reportLoss(); }),
      m_reader(loop, m_descriptor, [this] { takeLine(false); })
{
    m_bytes.reserve(256);
}

void DescriptorLine::setBaud(int baud)
{
    m_baud = baud;
    m_characterNs = rtu::characterTimeNs(baud);
}

LineClock::time_point DescriptorLine::send(std::span<const std::uint8_t> frame)
{
    const auto at = LineClock::now();
    if (m_failed) {
        // Said again, from the loop: the request must not wait out its
        // time-out for nothing.
        m_lossReport.start(std::chrono::nanoseconds(0));
        return at;
    }
    while (!frame.empty()) {
        const ssize_t n = ::write(m_descriptor, frame.data(), frame.size());
        if (n > 0) {
            frame = frame.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            pollfd room{m_descriptor, POLLOUT, 0};
            if (::poll(&room, 1, kRoomWaitMs) > 0) {
                continue;
            }
            break;
        }
        lose(n < 0 ? errno : EIO);
        m_lossReport.start(std::chrono::nanoseconds(0));
        break;
    }
    return at;
}

bool DescriptorLine::takeLine(bool mayBeEmpty)
{
    m_bytes.clear();
    std::uint8_t chunk[256];
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(m_descriptor, chunk, sizeof chunk);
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
        // rest, or at a wake, nothing may simply have come: the terminal's
        // VMIN of 0 makes an empty read return 0 there, and a line that did
        // hang up is readable and says so at the next look.
        if (m_bytes.empty() && ((n == 0 && !mayBeEmpty) || (n < 0 && errno != EAGAIN))) {
            failure = n == 0 ? EIO : errno;
        }
        break;
    }
    if (failure != 0) {
        lose(failure);
        reportLoss();
        return false;
    }
    if (!m_bytes.empty() && m_user != nullptr) {
        m_handingOver = true;
        m_user->bytesArrived(m_bytes, LineClock::now());
        m_handingOver = false;
    }
    return true;
}

void DescriptorLine::lose(int error)
{
    // As QSerialPort does on a resource error: the line is not read again.
    m_failed = true;
    m_failure = error;
    m_reader.setEnabled(false);
    m_rest.stop();
}

void DescriptorLine::reportLoss()
{
    if (m_user != nullptr) {
        m_user->lineLost(serial::serialSystemReason(m_failure).toStdString());
    }
}

void DescriptorLine::wakeAt(LineClock::time_point at)
{
    ++m_wakeAsked;
    m_wakeWanted = true;
    m_wakeAt = at;
    placeWake();
}

void DescriptorLine::cancelWake()
{
    ++m_wakeAsked;
    m_wakeWanted = false;
    m_wakeSetFor.reset();
    m_wake.stop();
}

void DescriptorLine::placeWake()
{
    if (!m_wakeWanted || m_wakeSetFor == m_wakeAt) {
        return;
    }
    if (m_rest.active() && m_wakeAt >= m_restEnd) {
        return;
    }
    m_wakeSetFor = m_wakeAt;
    m_wake.start(std::max(m_wakeAt - LineClock::now(), LineClock::duration::zero()));
}

void DescriptorLine::wakeDue()
{
    m_wakeSetFor.reset();
    if (!m_wakeWanted) {
        return;
    }
    if (LineClock::now() < m_wakeAt) {
        // Set for an earlier wake, since moved later.
        placeWake();
        return;
    }
    const auto asked = m_wakeAsked;
    stopResting();
    if (!m_failed && !takeLine(true)) {
        return;
    }
    if (m_user == nullptr || asked != m_wakeAsked) {
        return; // moved or dropped while the bytes were handed over
    }
    m_wakeWanted = false;
    m_user->wake(LineClock::now());
}

void DescriptorLine::expectBytes(std::size_t bytes)
{
    if (bytes == 0) {
        stopResting();
        return;
    }
    // Before any of the reply came it may come at any moment: only the rest
    // of a reply that has begun has a wire time to wait out.
    if (!m_handingOver || m_failed) {
        return;
    }
    const auto span = static_cast<std::int64_t>(bytes) * std::chrono::nanoseconds(m_characterNs);
    m_restEnd = LineClock::now() + span;
    m_reader.setEnabled(false);
    m_rest.start(span);
    placeWake();
}

void DescriptorLine::restOver()
{
    m_reader.setEnabled(!m_failed);
    if (takeLine(true)) {
        placeWake();
    }
}

void DescriptorLine::stopResting()
{
    if (m_rest.active()) {
        m_rest.stop();
        m_reader.setEnabled(!m_failed);
        placeWake();
    }
}

void DescriptorLine::discardInput()
{
    ::tcflush(m_descriptor, TCIFLUSH);
}

} // namespace cli

#endif

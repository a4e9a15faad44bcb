/*
 * Drives a tty through poll on a non-blocking descriptor. The constructor opens the device, makes
 * it raw and leaves the speed to setRate. Writing goes on until the last byte is accepted, while
 * reading works against one deadline and returns a short result when that passes or the line ends.
 */
#include "SerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t speedOf(int rate)
{
    switch (rate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        throw std::runtime_error("no speed code for " + std::to_string(rate));
    }
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    // Zero makes poll look once and return; a negative value would make it wait without end, so a
    // deadline already past is clamped.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

SerialLine::SerialLine(const std::string& path, int rate)
{
    // Without O_NOCTTY the tty could become the test process's controlling terminal, and a hangup
    // would then signal it.
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    }
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8;
    tcsetattr(m_fd, TCSANOW, &tio);
    setRate(rate);
}

SerialLine::~SerialLine()
{
    ::close(m_fd);
}

void SerialLine::setRate(int rate)
{
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfsetispeed(&tio, speedOf(rate));
    cfsetospeed(&tio, speedOf(rate));
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(errno));
    }
}

void SerialLine::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error(std::string("write: ") + std::strerror(errno));
        } else {
            // Full or interrupted: wait up to 100 ms for room, then try the rest again.
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
    }
}

std::vector<std::uint8_t> SerialLine::read(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        pollfd pfd{m_fd, POLLIN, 0};
        // A hangup reported without POLLIN ends the loop, and what was gathered so far is
        // returned.
        if (::poll(&pfd, 1, millisecondsUntil(deadline)) <= 0 || (pfd.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t chunk[4096];
        // The cap leaves surplus bytes in the tty for the next read.
        const ssize_t n = ::read(m_fd, chunk, std::min(sizeof chunk, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), chunk, chunk + n);
    }
    return got;
}

bool SerialLine::hangsUp(std::chrono::milliseconds timeout)
{
    pollfd pfd{m_fd, POLLIN, 0};
    // poll reports POLLHUP and POLLERR unasked. Input alone ends the wait too and gives false, so
    // pending bytes have to be read off first.
    return ::poll(&pfd, 1, static_cast<int>(timeout.count())) > 0 &&
           (pfd.revents & (POLLHUP | POLLERR)) != 0;
}

/*
 * Opens a tty for reading only, sets it raw at one of three rates, and hands out the bytes that
 * arrive, stamped with the time of the read. The constructor does the setup; read() then waits in
 * poll and makes at most one read per call.
 */
#include "LineTap.h"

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
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    default:
        throw std::runtime_error("no speed code for " + std::to_string(rate));
    }
}

} // namespace

LineTap::LineTap(const std::string& path, int rate)
{
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the line from becoming
    // the process's controlling terminal.
    m_fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    }
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE);
    tio.c_cflag |= CS8;
    cfsetispeed(&tio, speedOf(rate));
    cfsetospeed(&tio, speedOf(rate));
    if (tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(m_fd);
        throw std::runtime_error(std::string("tcsetattr: ") + std::strerror(error));
    }
}

LineTap::~LineTap()
{
    ::close(m_fd);
}

LineTap::Chunk LineTap::read(std::chrono::milliseconds timeout)
{
    Chunk chunk;
    pollfd pfd{m_fd, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(timeout.count())) <= 0 || (pfd.revents & POLLIN) == 0) {
        return chunk;
    }
    std::uint8_t bytes[4096];
    const ssize_t n = ::read(m_fd, bytes, sizeof bytes);
    // Taken once the read has returned, so no byte in the chunk came later than its stamp.
    chunk.atNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
                     .count();
    if (n > 0) {
        chunk.bytes.assign(bytes, bytes + n);
    }
    return chunk;
}

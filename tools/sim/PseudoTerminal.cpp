#include "PseudoTerminal.h"

#include "LineRate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

// The rates the sensor can be set to: the standard ones and 14400, which
// termios sets only as a custom rate (BOTHER).
constexpr int kRates[] = {300,   600,   1200,  2400,   4800,   9600,   14400,
                          19200, 38400, 57600, 115200, 230400, 460800, 921600};

} // namespace

bool PseudoTerminal::isLineRate(int rate)
{
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

PseudoTerminal::PseudoTerminal()
{
    char name[256] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    m_slavePath = name;
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_slave, TCSANOW, &tio);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Programs started meanwhile (a Modbus master under test, say) must not
    // hold the line open after it has been dropped here.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal()
{
    if (!m_linkPath.empty()) {
        ::unlink(m_linkPath.c_str());
    }
    closeMaster();
    if (m_slave >= 0) {
        ::close(m_slave);
    }
}

void PseudoTerminal::linkAs(const std::string& linkPath)
{
    ::unlink(linkPath.c_str());
    if (::symlink(m_slavePath.c_str(), linkPath.c_str()) != 0) {
        throw std::runtime_error("symlink " + linkPath + ": " + std::strerror(errno));
    }
    m_linkPath = linkPath;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    // Without our own slave handle the tool's side sees the hang-up at once.
    if (m_slave >= 0) {
        ::close(m_slave);
        m_slave = -1;
    }
}

int PseudoTerminal::lineRate() const
{
    return ttyLineRate(m_slave >= 0 ? m_slave : m_master);
}

void PseudoTerminal::write(std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && m_master >= 0) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd pfd{m_master, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
    }
}

std::vector<std::uint8_t> PseudoTerminal::read(std::size_t atLeast,
                                               std::chrono::milliseconds timeout)
{
    std::vector<std::uint8_t> out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_master >= 0 && out.size() < atLeast) {
        // Rounded up, so that even a timeout of a millisecond looks once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd pfd{m_master, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) {
            if (left.count() <= 0) {
                break;
            }
            continue;
        }
        std::uint8_t chunk[4096];
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n > 0) {
            out.insert(out.end(), chunk, chunk + n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    return out;
}

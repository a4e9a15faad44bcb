#include "PseudoTerminal.h"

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

struct RateCode
{
    int rate;
    speed_t code;
};

constexpr RateCode kRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int rateOf(speed_t speed)
{
    for (const RateCode& entry : kRates) {
        if (entry.code == speed) {
            return entry.rate;
        }
    }
    return 0;
}

} // namespace

bool PseudoTerminal::isLineRate(int rate)
{
    for (const RateCode& entry : kRates) {
        if (entry.rate == rate) {
            return true;
        }
    }
    return false;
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
    termios tio{};
    const int fd = m_slave >= 0 ? m_slave : m_master;
    if (fd < 0 || tcgetattr(fd, &tio) != 0) {
        return 0;
    }
    return rateOf(cfgetospeed(&tio));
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

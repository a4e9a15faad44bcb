#include "cli/OperatorInput.h"

#include <cerrno>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace cli {

OperatorInput::OperatorInput(Loop& loop, std::function<void(std::string_view)> onLine,
                             std::function<void()> onEnd)
    : m_loop(loop), m_onLine(std::move(onLine)), m_onEnd(std::move(onEnd)),
      m_reader(loop, STDIN_FILENO, [this] { readable(); }), m_terminal(::isatty(STDIN_FILENO) == 1)
{
    m_reader.setEnabled(false);
    // A file or /dev/null cannot be waited on, and never keeps a read
    // waiting: they are read at once.
    struct stat input = {};
    m_direct = ::fstat(STDIN_FILENO, &input) != 0 || S_ISREG(input.st_mode) ||
               (S_ISCHR(input.st_mode) && !m_terminal);
}

void OperatorInput::await()
{
    if (m_terminal) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        m_held.clear();
    }
    m_awaited = true;
    // A line already held is handed over from the loop, as one read would.
    m_loop.post([this] { next(); });
}

void OperatorInput::next()
{
    if (!m_awaited || deliver()) {
        return;
    }
    if (m_direct) {
        readable();
        if (m_awaited) {
            m_loop.post([this] { next(); });
        }
        return;
    }
    m_reader.setEnabled(!m_ended);
}

void OperatorInput::stop()
{
    m_awaited = false;
    m_reader.setEnabled(false);
}

void OperatorInput::readable()
{
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    if (n <= 0) {
        m_ended = true;
    } else {
        m_held.append(chunk, static_cast<std::size_t>(n));
    }
    if (m_awaited) {
        deliver();
    }
    m_reader.setEnabled(m_awaited && !m_ended && !m_direct);
}

bool OperatorInput::deliver()
{
    const std::size_t end = m_held.find('\n');
    if (end != std::string::npos) {
        std::string line = m_held.substr(0, end);
        m_held.erase(0, end + 1);
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        stop();
        m_onLine(line);
        return true;
    }
    if (m_ended) {
        stop();
        // A last line without its line end is still a line.
        if (!m_held.empty()) {
            std::string line = std::move(m_held);
            m_held.clear();
            m_onLine(line);
        } else {
            m_onEnd();
        }
        return true;
    }
    return false;
}

} // namespace cli

/*
 * Serves the vane's control socket on a thread of its own: run accepts a client, serve cuts its
 * bytes into lines, and answer parses each line and turns or reads the shared TurnableVane. A pipe
 * wakes the thread wherever it polls; its byte is never read, so once written it cuts short later
 * polls as well. askVane is the client's end, sending one line and waiting for one reply.
 */
#include "VaneControl.h"

#include "VaneCommand.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <variant>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A client that connects and then says nothing is let go after this, so the
// next one is not held up for ever.
constexpr auto kIdleClient = 10s;
// Bounds the bytes kept while a line end is still awaited; complete lines are taken out before the
// size is checked.
constexpr std::size_t kLongestLine = 256;

// The structure starts zeroed and a path that fills sun_path is refused, so the copied bytes are
// always followed by a terminating zero.
sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        throw std::runtime_error("control socket path " + path + " is " +
                                 std::to_string(path.size()) + " bytes long; a socket's path " +
                                 "takes 1 to " + std::to_string(sizeof address.sun_path - 1));
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// Reads errno, so call it before close or unlink, which may overwrite the cause.
std::string systemError(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Returns a connected descriptor the caller must close, or -1 with errno telling why. errno is
// saved around close so that callers can still report the connect failure.
int connectTo(const std::string& path)
{
    const sockaddr_un address = addressOf(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// send may take only part of the text, so the rest is offered again until none is left.
// MSG_NOSIGNAL turns a vanished peer into a false return; without it SIGPIPE would by default end
// the process.
bool sendAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

// The destructor does not run when a constructor throws, so each failure past this point closes
// the descriptors opened so far by hand.
VaneControl::VaneControl(const std::string& path, TurnableVane& vane) : m_path(path), m_vane(vane)
{
    const sockaddr_un address = addressOf(path);
    struct stat existing
    {
    };
    // lstat does not follow a symbolic link, so a link at the path counts as a file of another
    // kind and is left alone.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            throw std::runtime_error("control socket " + path + " exists and is not a socket");
        }
        // A socket file outlives its process, so its presence proves nothing. A connection that
        // succeeds means somebody listens there; otherwise the file is removed, since bind fails
        // on a path that exists.
        if (const int other = connectTo(path); other >= 0) {
            ::close(other);
            throw std::runtime_error("control socket " + path + " is in use by another simulator");
        }
        // Left behind by a simulator that was killed.
        ::unlink(path.c_str());
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        throw std::runtime_error(systemError("socket"));
    }
    if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 4) != 0) {
        const std::string why = systemError("control socket " + path);
        ::close(m_listener);
        throw std::runtime_error(why);
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        const std::string why = systemError("pipe2");
        ::close(m_listener);
        ::unlink(path.c_str());
        throw std::runtime_error(why);
    }
    // Started last, because the thread uses the listener and the pipe at once.
    m_thread = std::thread([this] { run(); });
}

VaneControl::~VaneControl()
{
    // The flag is set before the byte is written, so a waitUntil woken by the byte finds it set.
    // The descriptors are closed only after the join, since the thread may be polling them until
    // then.
    m_stopping = true;
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(m_wake[1], &wake, 1);
    m_thread.join();
    ::close(m_listener);
    ::unlink(m_path.c_str());
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void VaneControl::run()
{
    while (!m_stopping) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        // A failed accept just goes back to polling. Further clients wait in the listen queue
        // while serve is busy with this one.
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            serve(client);
            ::close(client);
        }
    }
}

// Returns when the client closes, fails, stays idle for 10 s or sends too long a line, or when the
// object stops; run closes the descriptor. The idle time starts afresh with each poll, so the time
// a turn takes does not count.
void VaneControl::serve(int client)
{
    std::string pending;
    while (!m_stopping) {
        pollfd fds[2] = {{client, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const int ready =
            ::poll(fds, 2, static_cast<int>(std::chrono::milliseconds(kIdleClient).count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || fds[1].revents != 0) {
            return;
        }
        char chunk[256];
        const ssize_t n = ::read(client, chunk, sizeof chunk);
        if (n <= 0) {
            return;
        }
        pending.append(chunk, static_cast<std::size_t>(n));
        // One read may hold several lines or part of one: "get\nset 3" answers the get and keeps
        // "set 3" for the next read.
        for (auto end = pending.find('\n'); end != pending.npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!sendAll(client, answer(line) + "\n")) {
                return;
            }
        }
        if (pending.size() > kLongestLine) {
            sendAll(client, "error line too long\n");
            return;
        }
    }
}

std::string VaneControl::answer(std::string_view line)
{
    const auto parsed = parseVaneCommand(line);
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        return "error " + *why;
    }
    const VaneCommand& command = std::get<VaneCommand>(parsed);
    if (command.kind == VaneCommand::Kind::Get) {
        const TurnableVane::State state = m_vane.state();
        return "angle " + vaneAngleText(state.angleDeg) + " " +
               std::string(vaneTurnCode(state.turn)) + (state.moving ? " moving" : " still");
    }
    // This blocks the control thread for the whole turn, but turnTo has released the vane's mutex
    // by now, so the sensor can go on reading the moving vane.
    if (!waitUntil(m_vane.turnTo(command.angleDeg, command.turn))) {
        return "error the simulator is stopping";
    }
    const TurnableVane::State state = m_vane.state();
    return "ok " + vaneAngleText(state.angleDeg) + " " + std::string(vaneTurnCode(state.turn));
}

// The time left is rounded up: with 0.4 ms to go it polls for 1 ms, where rounding down would
// report arrival early. The result of poll is not needed, because the loop checks the flag and the
// clock again.
bool VaneControl::waitUntil(Clock::time_point deadline)
{
    while (!m_stopping) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            return true;
        }
        pollfd wake{m_wake[0], POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(left.count()));
    }
    return false;
}

// The timeout has to cover the turn itself, since a set is answered only on arrival. An "error
// ..." line is returned like any other reply; only a missing one throws.
std::string askVane(const std::string& path, std::string_view line,
                    std::chrono::milliseconds timeout)
{
    const int fd = connectTo(path);
    if (fd < 0) {
        throw std::runtime_error(systemError("no vane control socket at " + path));
    }
    const auto deadline = Clock::now() + timeout;
    std::string text(line);
    text += '\n';
    std::string reply;
    bool answered = false;
    if (sendAll(fd, text)) {
        while (!answered) {
            // Measured against one deadline, so a reply arriving in pieces does not extend the
            // wait.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) {
                break;
            }
            pollfd in{fd, POLLIN, 0};
            const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                break;
            }
            char chunk[256];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            reply.append(chunk, static_cast<std::size_t>(n));
            if (const auto end = reply.find('\n'); end != reply.npos) {
                reply.resize(end);
                answered = true;
            }
        }
    }
    ::close(fd);
    if (!answered) {
        throw std::runtime_error("the vane at " + path + " did not answer within " +
                                 std::to_string(timeout.count()) + " ms");
    }
    return reply;
}

} // namespace sim

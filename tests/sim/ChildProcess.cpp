/*
 * Runs a program for a test and collects what it prints. The constructor spawns it with both
 * output streams on one pipe; waitForLine and finish then pull from that pipe through readSome,
 * which appends to m_output. Two members carry the state: m_out is -1 once the output has ended,
 * and m_pid is -1 once finish has reaped the child, which the destructor and signal check before
 * they act.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    // In the child both ends close on exec, while the dup2 copies stay open as stdout and stderr.
    // A write end left open elsewhere would keep the end of output from showing.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const int error = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns the error number itself. A constructor that throws gets no destructor
    // call, so the read end is closed here.
    if (error != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(error));
    }
    m_out = pipeFds[0];
}

ChildProcess::~ChildProcess()
{
    // kill would take a pid of -1 as every process it may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) {
        ::close(m_out);
    }
}

bool ChildProcess::readSome(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (m_out < 0 || left.count() <= 0) {
        return false;
    }
    pollfd pfd{m_out, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
        return false;
    }
    char chunk[4096];
    const ssize_t n = ::read(m_out, chunk, sizeof chunk);
    // 0 is the end of output. Marking m_out lets finish tell this from a timeout, as both return
    // false.
    if (n <= 0) {
        ::close(m_out);
        m_out = -1;
        return false;
    }
    m_output.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<std::string> ChildProcess::waitForLine(std::string_view text,
                                                     std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        std::size_t end;
        // Lines already read are searched before more is awaited, and m_scanned moves past each,
        // wanted or not: looking for "ready" in "a\nready\n" skips "a", returns "ready" and leaves
        // m_scanned at 8.
        while ((end = m_output.find('\n', m_scanned)) != std::string::npos) {
            std::string line = m_output.substr(m_scanned, end - m_scanned);
            m_scanned = end + 1;
            if (line.find(text) != std::string::npos) {
                return line;
            }
        }
    } while (readSome(deadline));
    return std::nullopt;
}

std::optional<int> ChildProcess::finish(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readSome(deadline)) {
    }
    if (m_out >= 0) {
        return std::nullopt; // still talking when the time ran out
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return std::nullopt;
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::signal(int number)
{
    if (m_pid > 0) {
        ::kill(m_pid, number);
    }
}

bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        // In "/usr/bin:/bin" the colon is at 8, so "/usr/bin" is tried and "/bin" is left; with no
        // colon, substr takes the rest.
        const auto colon = rest.find(':');
        const std::filesystem::path folder(std::string(rest.substr(0, colon)));
        if (::access((folder / program).c_str(), X_OK) == 0) {
            return true;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// A program run by a test, its stdout and stderr merged into one pipe. A child
// still running when this goes away is killed.
class ChildProcess
{
public:
    // argv[0] is looked up on PATH. Throws std::runtime_error if it cannot start.
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until a whole line containing `text` is in; returns that
    // line, or nothing when the output ends or `timeout` passes first.
    std::optional<std::string> waitForLine(std::string_view text,
                                           std::chrono::milliseconds timeout);
    // Reads output until the child closes it, then reaps the child. Returns its
    // exit code, 128 + the signal that ended it, or nothing after `timeout`.
    std::optional<int> finish(std::chrono::milliseconds timeout);
    void signal(int number);

    const std::string& output() const { return m_output; }

private:
    bool readSome(std::chrono::steady_clock::time_point deadline);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
    std::size_t m_scanned = 0; // m_output before this holds no wanted line
};

// Whether `program` can be found on PATH.
bool onPath(const std::string& program);

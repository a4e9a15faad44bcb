#pragma once

#include "TurnableVane.h"

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace sim {

// The vane's control input: a local (Unix domain) stream socket at a path,
// which takes the lines of VaneCommand.h, one client at a time, and answers
// each. "set" is answered once the vane is there, so a turntable command
// that waits for the answer exits with the vane in place. The socket goes
// with this object. POSIX only, like the pseudo-terminal the sensor serves;
// local sockets exist on Windows 10 too, should the simulator ever go there.
class VaneControl
{
public:
    // Throws std::runtime_error when the socket cannot be made: a path too
    // long for a socket, a file of another kind there, another simulator
    // listening on it.
    VaneControl(const std::string& path, TurnableVane& vane);
    ~VaneControl();
    VaneControl(const VaneControl&) = delete;
    VaneControl& operator=(const VaneControl&) = delete;

    const std::string& path() const { return m_path; }

private:
    void run();
    void serve(int client);
    std::string answer(std::string_view line);
    // False when stopped first.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);

    std::string m_path;
    TurnableVane& m_vane;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Sends one line to the control socket at `path` and returns the line that
// answers it, without its line end; throws std::runtime_error when there is
// no socket there or no answer within `timeout`.
std::string askVane(const std::string& path, std::string_view line,
                    std::chrono::milliseconds timeout);

} // namespace sim

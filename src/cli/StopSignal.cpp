/*
 * Carries a signal out of its handler into the loop: the handler writes a byte to a process-wide
 * pipe, and a loop reader empties it and runs the callback in ordinary context.
 */
#include "cli/StopSignal.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onSignal(int number)
{
    // Only async-signal-safe calls here: one byte down the pipe, and the
    // default action back for the next signal.
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    std::signal(number, SIG_DFL);
}

} // namespace

StopSignal::StopSignal(Loop& loop, std::function<void()> onStop) : m_onStop(std::move(onStop))
{
    // The pipe is made once and reused by later objects. Without it no handler is installed, so
    // both signals keep their default action.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_reader = std::make_unique<Loop::Reader>(loop, g_pipe[0], [this] {
        char drain[16];
        // Reads until the non-blocking pipe is empty.
        while (::read(g_pipe[0], drain, sizeof drain) > 0) {
        }
        if (m_onStop) {
            m_onStop();
        }
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignal::~StopSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace cli

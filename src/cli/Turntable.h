#pragma once

#include "cli/Loop.h"

#include <QProcess>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cli {

// The turntable's command of an unattended verification: run once a step,
// with {angle} and {direction} put into its words, as a program of its own
// (no shell), its exit awaited on the command line's loop while the loop
// goes on polling. What it prints goes to standard error, after the run's
// own lines.
class Turntable
{
public:
    // Called once the command has ended: empty `why` when it exited 0, else
    // why not, in the window's language.
    using Done = std::function<void(const std::string& why)>;

    Turntable(Loop& loop, std::vector<std::string> words);
    ~Turntable();
    Turntable(const Turntable&) = delete;
    Turntable& operator=(const Turntable&) = delete;

    // "30.0" and "cw" or "ccw".
    void turn(const std::string& angle, const std::string& direction, Done done);
    // Ends a command under way; its Done is not called.
    void cancel();
    bool busy() const { return static_cast<bool>(m_done); }
    // The command last run, as a shell would show it.
    const std::string& shown() const { return m_shown; }

private:
    void check();
    void relayOutput();

    std::vector<std::string> m_words;
    std::unique_ptr<QProcess> m_process;
    Loop::Timer m_check;
    Done m_done;
    std::string m_shown;
    std::string m_lastLine;
};

} // namespace cli

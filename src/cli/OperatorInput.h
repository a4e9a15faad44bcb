#pragma once

#include "cli/Loop.h"

#include <functional>
#include <string>
#include <string_view>

namespace cli {

// The lines the operator types on standard input, read on the command
// line's loop one at a time when one is awaited: the Enter at a
// verification's prompt. On a terminal, what was typed before the prompt
// (Enter pressed twice) is dropped, so that a step is recorded only when the
// operator answers its own prompt; a script's lines on a pipe are all kept.
class OperatorInput
{
public:
    OperatorInput(Loop& loop, std::function<void(std::string_view line)> onLine,
                  std::function<void()> onEnd);
    OperatorInput(const OperatorInput&) = delete;
    OperatorInput& operator=(const OperatorInput&) = delete;

    // The next line goes to onLine, without its line end; the end of the
    // input to onEnd.
    void await();
    // No line is wanted until the next await().
    void stop();

private:
    void next();
    void readable();
    // Hands over a line held, or the end; false when there is neither.
    bool deliver();

    Loop& m_loop;
    std::function<void(std::string_view)> m_onLine;
    std::function<void()> m_onEnd;
    Loop::Reader m_reader;
    std::string m_held;
    bool m_ended = false;
    bool m_awaited = false;
    bool m_terminal = false;
    bool m_direct = false;
};

} // namespace cli

#pragma once

#include "cli/Loop.h"

#include <functional>
#include <memory>

namespace cli {

// Turns SIGINT and SIGTERM into a call from the loop, so a long command
// can stop cleanly and say what it has. A second signal ends the program at
// once, as if nothing had been installed.
class StopSignal
{
public:
    StopSignal(Loop& loop, std::function<void()> onStop);
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

private:
    std::function<void()> m_onStop;
    std::unique_ptr<Loop::Reader> m_reader;
};

} // namespace cli

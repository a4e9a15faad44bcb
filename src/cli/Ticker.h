#pragma once

#include "cli/Loop.h"

#include <chrono>
#include <functional>

namespace cli {

// Calls back on a fixed cadence from the loop, the n-th time at
// start + n × interval however long each call took; ticks missed while the
// program was busy are dropped, never bunched. Each tick is a deadline of the
// loop, on the grid: the plain loop waits for it to the nanosecond, without a
// descriptor of its own to poll and read; Qt's loop, where there is no plain
// one, rounds each wait up to a whole millisecond.
class Ticker
{
public:
    Ticker(Loop& loop, std::chrono::milliseconds interval, std::function<void()> onTick);

    void start();
    void stop();

private:
    void armNext();

    std::chrono::milliseconds m_interval;
    std::function<void()> m_onTick;
    Loop::Timer m_timer;
    std::chrono::steady_clock::time_point m_next;
};

} // namespace cli

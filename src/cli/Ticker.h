#pragma once

#include "cli/Loop.h"

#include <chrono>
#include <functional>

namespace cli {

// Calls back on a fixed cadence from the loop, the n-th time at
// start + n × interval however long each call took; ticks missed while the
// program was busy are dropped, never bunched. The plain loop keeps the grid
// to the nanosecond with one periodic kernel timer; Qt's loop, where there is
// no plain one, rounds each wait up to a whole millisecond.
class Ticker
{
public:
    Ticker(Loop& loop, std::chrono::milliseconds interval, std::function<void()> onTick);

    void start() { m_timer.startEvery(m_interval); }
    void stop() { m_timer.stop(); }

private:
    std::chrono::milliseconds m_interval;
    Loop::Timer m_timer;
};

} // namespace cli

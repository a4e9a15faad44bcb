/*
 * Wraps the callback in a loop timer, so that an empty one ticks without effect.
 */
#include "cli/Ticker.h"

namespace cli {

Ticker::Ticker(Loop& loop, std::chrono::milliseconds interval, std::function<void()> onTick)
    : m_interval(interval), m_timer(loop, [onTick = std::move(onTick)] {
          if (onTick) {
              onTick();
          }
      })
{
}

} // namespace cli

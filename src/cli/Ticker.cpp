#include "cli/Ticker.h"

namespace cli {

Ticker::Ticker(Loop& loop, std::chrono::milliseconds interval, std::function<void()> onTick)
    : m_interval(interval), m_onTick(std::move(onTick)), m_timer(loop, [this] {
          armNext();
          if (m_onTick) {
              m_onTick();
          }
      })
{
}

void Ticker::start()
{
    m_next = std::chrono::steady_clock::now();
    armNext();
}

void Ticker::armNext()
{
    const auto now = std::chrono::steady_clock::now();
    do {
        m_next += m_interval;
    } while (m_next <= now);
    m_timer.start(m_next - now);
}

void Ticker::stop()
{
    m_timer.stop();
}

} // namespace cli

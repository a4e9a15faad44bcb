#include "cli/Ticker.h"

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

#include <cstdint>

namespace cli {

Ticker::Ticker(std::chrono::milliseconds interval, std::function<void()> onTick, QObject* parent)
    : QObject(parent), m_interval(interval), m_onTick(std::move(onTick))
{
#ifdef Q_OS_LINUX
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        m_notifier->setEnabled(false);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_fd, &expirations, sizeof expirations) > 0 && m_onTick) {
                m_onTick();
            }
        });
        return;
    }
#endif
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_onTick) {
            m_onTick();
        }
    });
}

Ticker::~Ticker()
{
    stop();
#ifdef Q_OS_LINUX
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
#endif
}

void Ticker::start()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_interval);
        const auto nanos =
            std::chrono::duration_cast<std::chrono::nanoseconds>(m_interval - seconds);
        const timespec every{static_cast<time_t>(seconds.count()),
                             static_cast<long>(nanos.count())};
        const itimerspec schedule{every, every};
        ::timerfd_settime(m_fd, 0, &schedule, nullptr);
        m_notifier->setEnabled(true);
        return;
    }
#endif
    m_timer.start();
}

void Ticker::stop()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        const itimerspec disarmed{};
        ::timerfd_settime(m_fd, 0, &disarmed, nullptr);
        m_notifier->setEnabled(false);
        return;
    }
#endif
    m_timer.stop();
}

} // namespace cli

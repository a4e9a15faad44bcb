#include "cli/Loop.h"

#ifdef WX_CLI_PLAIN_LOOP
#include <poll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#else
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#endif

namespace cli {

#ifdef WX_CLI_PLAIN_LOOP

namespace {

timespec timespecOf(std::chrono::nanoseconds span)
{
    timespec out{};
    out.tv_sec = static_cast<time_t>(span.count() / 1'000'000'000);
    out.tv_nsec = static_cast<long>(span.count() % 1'000'000'000);
    return out;
}

} // namespace

Loop::Loop()
{
    // Deadlines are kept to the nanosecond: the kernel's default 50 µs of
    // slack on every timer would show in the poll cadence.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Loop::~Loop() = default;

int Loop::run()
{
    m_exiting = false;
    while (!m_exiting) {
        if (!m_posted.empty()) {
            const auto calls = std::move(m_posted);
            m_posted.clear();
            for (const auto& call : calls) {
                call();
            }
            continue;
        }
        m_polled.clear();
        m_polledReaders.clear();
        m_polledTimers.clear();
        for (Reader* reader : m_readers) {
            if (reader->m_enabled) {
                m_polled.push_back({reader->m_descriptor, POLLIN, 0});
                m_polledReaders.push_back(reader);
            }
        }
        const std::size_t firstTimer = m_polled.size();
        for (Timer* timer : m_timers) {
            if (timer->m_active) {
                m_polled.push_back({timer->m_descriptor, POLLIN, 0});
                m_polledTimers.push_back(timer);
            }
        }
        if (m_polled.empty()) {
            return m_code; // nothing could ever wake the loop
        }
        if (::ppoll(m_polled.data(), m_polled.size(), nullptr, nullptr) < 0 && errno != EINTR) {
            return m_code;
        }
        // Descriptors before deadlines, as in Qt's loop: bytes that are in
        // when a time-out strikes count.
        for (std::size_t i = 0; i < firstTimer && !m_exiting; ++i) {
            Reader* reader = m_polledReaders[i];
            if (reader && reader->m_enabled && m_polled[i].revents != 0) {
                reader->m_onReadable();
            }
        }
        // A timer a reader stopped or moved has no strike to take.
        for (std::size_t i = 0; i < m_polledTimers.size() && !m_exiting; ++i) {
            Timer* timer = m_polledTimers[i];
            if (timer && m_polled[firstTimer + i].revents != 0 && timer->struck()) {
                timer->m_onFire();
            }
        }
    }
    return m_code;
}

void Loop::exit(int code)
{
    m_code = code;
    m_exiting = true;
}

void Loop::post(std::function<void()> call)
{
    m_posted.push_back(std::move(call));
}

Loop::Timer::Timer(Loop& loop, std::function<void()> onFire)
    : m_loop(loop), m_onFire(std::move(onFire)),
      m_descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    m_loop.m_timers.push_back(this);
}

Loop::Timer::~Timer()
{
    std::erase(m_loop.m_timers, this);
    std::replace(m_loop.m_polledTimers.begin(), m_loop.m_polledTimers.end(), this,
                 static_cast<Timer*>(nullptr));
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void Loop::Timer::arm(Clock::time_point due, std::chrono::nanoseconds interval)
{
    // steady_clock is CLOCK_MONOTONIC: its time since the epoch is the
    // absolute time the timerfd wants.
    itimerspec setting{};
    setting.it_value = timespecOf(std::max(due.time_since_epoch(), std::chrono::nanoseconds(1)));
    setting.it_interval = timespecOf(interval);
    m_active = ::timerfd_settime(m_descriptor, TFD_TIMER_ABSTIME, &setting, nullptr) == 0;
    m_periodic = interval.count() > 0;
}

void Loop::Timer::start(std::chrono::nanoseconds after)
{
    arm(Clock::now() + after, std::chrono::nanoseconds(0));
}

void Loop::Timer::startEvery(std::chrono::nanoseconds interval)
{
    arm(Clock::now() + interval, interval);
}

bool Loop::Timer::struck()
{
    std::uint64_t strikes = 0;
    if (!m_active || ::read(m_descriptor, &strikes, sizeof strikes) != sizeof strikes ||
        strikes == 0) {
        return false;
    }
    // However many ticks went by, one call: missed ticks are dropped.
    m_active = m_periodic;
    return true;
}

void Loop::Timer::stop()
{
    if (!m_active) {
        return;
    }
    const itimerspec disarmed{};
    ::timerfd_settime(m_descriptor, 0, &disarmed, nullptr);
    m_active = false;
}

bool Loop::Timer::active() const
{
    return m_active;
}

Loop::Reader::Reader(Loop& loop, int descriptor, std::function<void()> onReadable)
    : m_loop(loop), m_descriptor(descriptor), m_onReadable(std::move(onReadable))
{
    m_loop.m_readers.push_back(this);
}

Loop::Reader::~Reader()
{
    std::erase(m_loop.m_readers, this);
    std::replace(m_loop.m_polledReaders.begin(), m_loop.m_polledReaders.end(), this,
                 static_cast<Reader*>(nullptr));
}

void Loop::Reader::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

#else

Loop::Loop() = default;
Loop::~Loop() = default;

int Loop::run()
{
    return QCoreApplication::exec();
}

void Loop::exit(int code)
{
    QCoreApplication::exit(code);
}

void Loop::post(std::function<void()> call)
{
    QTimer::singleShot(0, std::move(call));
}

Loop::Timer::Timer(Loop& loop, std::function<void()> onFire)
    : m_loop(loop), m_onFire(std::move(onFire)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { fire(); });
}

Loop::Timer::~Timer() = default;

void Loop::Timer::start(std::chrono::nanoseconds after)
{
    m_interval = std::chrono::nanoseconds(0);
    // Qt's timers count whole milliseconds: rounded up, never early.
    m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(after));
}

void Loop::Timer::startEvery(std::chrono::nanoseconds interval)
{
    m_interval = interval;
    m_next = std::chrono::steady_clock::now() + interval;
    m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(interval));
}

void Loop::Timer::fire()
{
    if (m_interval.count() > 0) {
        // The next tick on the grid, past ticks dropped.
        const auto now = std::chrono::steady_clock::now();
        while (m_next <= now) {
            m_next += m_interval;
        }
        m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(m_next - now));
    }
    m_onFire();
}

void Loop::Timer::stop()
{
    m_interval = std::chrono::nanoseconds(0);
    m_timer->stop();
}

bool Loop::Timer::active() const
{
    return m_timer->isActive();
}

Loop::Reader::Reader(Loop& loop, int descriptor, std::function<void()> onReadable)
    : m_loop(loop), m_descriptor(descriptor), m_onReadable(std::move(onReadable)),
      m_notifier(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read))
{
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { m_onReadable(); });
}

Loop::Reader::~Reader() = default;

void Loop::Reader::setEnabled(bool enabled)
{
    m_notifier->setEnabled(enabled);
}

#endif

} // namespace cli

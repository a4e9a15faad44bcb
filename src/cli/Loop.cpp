#include "cli/Loop.h"

#ifdef WX_CLI_PLAIN_LOOP
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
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

Loop::Loop() : m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    // Deadlines are kept to the nanosecond: the kernel's default 50 µs of
    // slack on every timer would show in the poll cadence.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

Loop::~Loop()
{
    if (m_epoll >= 0) {
        ::close(m_epoll);
    }
}

void Loop::registerReaders()
{
    m_readersChanged = false;
    // Built in a vector kept from the last time: a reader resting between
    // polls comes here twice a poll, and a poll allocates nothing.
    m_wanted.clear();
    for (const Reader* reader : m_readers) {
        if (reader->m_enabled && reader->m_descriptor >= 0 &&
            std::find(m_wanted.begin(), m_wanted.end(), reader->m_descriptor) == m_wanted.end()) {
            m_wanted.push_back(reader->m_descriptor);
        }
    }
    for (int fd : m_registered) {
        if (std::find(m_wanted.begin(), m_wanted.end(), fd) == m_wanted.end()) {
            ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        }
    }
    for (int fd : m_wanted) {
        if (std::find(m_registered.begin(), m_registered.end(), fd) == m_registered.end()) {
            epoll_event watch{};
            watch.events = EPOLLIN;
            watch.data.fd = fd;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &watch);
        }
    }
    std::swap(m_registered, m_wanted);
}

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
        if (m_readersChanged) {
            registerReaders();
        }
        const bool canWake = std::any_of(m_readers.begin(), m_readers.end(),
                                         [](const Reader* reader) { return reader->m_enabled; }) ||
                             std::any_of(m_timers.begin(), m_timers.end(),
                                         [](const Timer* timer) { return timer->m_active; });
        if (!canWake || m_epoll < 0) {
            return m_code; // nothing could ever wake the loop
        }
        m_ready.resize(m_readers.size() + m_timers.size());
        const int found =
            ::epoll_wait(m_epoll, m_ready.data(), static_cast<int>(m_ready.size()), -1);
        if (found < 0 && errno != EINTR) {
            return m_code;
        }
        ++m_round;
        const auto ready = std::span(m_ready).first(static_cast<std::size_t>(std::max(found, 0)));
        const auto isReady = [&ready](int fd) {
            return std::any_of(ready.begin(), ready.end(),
                               [fd](const epoll_event& event) { return event.data.fd == fd; });
        };
        m_dueReaders.clear();
        m_dueTimers.clear();
        for (Reader* reader : m_readers) {
            if (reader->m_enabled && isReady(reader->m_descriptor)) {
                m_dueReaders.push_back(reader);
            }
        }
        for (Timer* timer : m_timers) {
            if (isReady(timer->m_descriptor)) {
                m_dueTimers.push_back(timer);
            }
        }
        // Descriptors before deadlines, as in Qt's loop: bytes that are in
        // when a time-out strikes count.
        for (std::size_t i = 0; i < m_dueReaders.size() && !m_exiting; ++i) {
            Reader* reader = m_dueReaders[i];
            if (reader && reader->m_enabled) {
                reader->m_onReadable();
            }
        }
        // A timer a reader stopped or moved has no strike to take.
        for (std::size_t i = 0; i < m_dueTimers.size() && !m_exiting; ++i) {
            Timer* timer = m_dueTimers[i];
            if (timer && timer->struck()) {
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

Loop::Timer::Timer(Loop& loop, std::function<void()> onFire, Arming arming)
    : m_loop(loop), m_onFire(std::move(onFire)), m_arming(arming),
      m_descriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
    // Watched for as long as it lives, and only for its strikes (edge
    // triggered): the wait reports each expiry once, so a one-shot timer's
    // count of expiries need not be read, and a timer not armed never wakes
    // the loop. Closing the descriptor takes it out of the watch.
    if (m_descriptor >= 0) {
        epoll_event watch{};
        watch.events = EPOLLIN | EPOLLET;
        watch.data.fd = m_descriptor;
        ::epoll_ctl(m_loop.m_epoll, EPOLL_CTL_ADD, m_descriptor, &watch);
    }
    m_loop.m_timers.push_back(this);
}

Loop::Timer::~Timer()
{
    std::erase(m_loop.m_timers, this);
    std::replace(m_loop.m_dueTimers.begin(), m_loop.m_dueTimers.end(), this,
                 static_cast<Timer*>(nullptr));
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void Loop::Timer::arm(Clock::time_point due, std::chrono::nanoseconds interval)
{
    m_setInRound = m_loop.m_round;
    m_periodic = interval.count() > 0;
    // steady_clock is CLOCK_MONOTONIC: its time since the epoch is the
    // absolute time the timerfd wants.
    itimerspec setting{};
    setting.it_value = timespecOf(std::max(due.time_since_epoch(), std::chrono::nanoseconds(1)));
    setting.it_interval = timespecOf(interval);
    m_active = ::timerfd_settime(m_descriptor, TFD_TIMER_ABSTIME, &setting, nullptr) == 0;
    m_kernelArmed = m_active && m_arming == Arming::Lazy;
    m_kernelDue = due;
}

void Loop::Timer::disarm()
{
    const itimerspec disarmed{};
    ::timerfd_settime(m_descriptor, 0, &disarmed, nullptr);
    m_kernelArmed = false;
}

void Loop::Timer::start(std::chrono::nanoseconds after)
{
    const auto now = Clock::now();
    const auto due = now + after;
    if (m_arming == Arming::Lazy) {
        m_startGap = m_started ? now - m_lastStart : Clock::duration::max();
        m_started = true;
        m_lastStart = now;
        m_due = due;
        if (m_kernelArmed && m_kernelDue <= due) {
            // It strikes first, and is set for the deadline then.
            m_active = true;
            return;
        }
    }
    arm(due, std::chrono::nanoseconds(0));
}

void Loop::Timer::startEvery(std::chrono::nanoseconds interval)
{
    arm(Clock::now() + interval, interval);
}

bool Loop::Timer::struck()
{
    if (m_arming == Arming::Lazy) {
        if (!m_kernelArmed) {
            return false;
        }
        // Its one strike is over, whatever comes of it.
        m_kernelArmed = false;
        if (!m_active) {
            return false;
        }
        if (Clock::now() < m_due) {
            arm(m_due, std::chrono::nanoseconds(0));
            return false;
        }
        m_active = false;
        return true;
    }
    if (!m_active || m_setInRound == m_loop.m_round) {
        return false;
    }
    if (m_periodic) {
        // A periodic timerfd goes on only once its count is read. However
        // many ticks went by, one call: missed ticks are dropped.
        std::uint64_t strikes = 0;
        return ::read(m_descriptor, &strikes, sizeof strikes) == sizeof strikes && strikes > 0;
    }
    m_active = false;
    return true;
}

void Loop::Timer::stop()
{
    if (!m_active) {
        return;
    }
    m_active = false;
    // A lazy timer is left set while the next start, as far apart as the
    // last two, comes before it strikes: a strike that finds the timer
    // stopped is a wake for nothing.
    if (m_kernelArmed && m_startGap < m_kernelDue - m_lastStart) {
        return;
    }
    disarm();
}

bool Loop::Timer::active() const
{
    return m_active;
}

Loop::Reader::Reader(Loop& loop, int descriptor, std::function<void()> onReadable)
    : m_loop(loop), m_descriptor(descriptor), m_onReadable(std::move(onReadable))
{
    m_loop.m_readers.push_back(this);
    m_loop.m_readersChanged = true;
}

Loop::Reader::~Reader()
{
    std::erase(m_loop.m_readers, this);
    std::replace(m_loop.m_dueReaders.begin(), m_loop.m_dueReaders.end(), this,
                 static_cast<Reader*>(nullptr));
    // Out of the watch now, not at the next wait: the descriptor may be
    // closed and its number given to a new one before then.
    const bool shared =
        std::any_of(m_loop.m_readers.begin(), m_loop.m_readers.end(),
                    [this](const Reader* other) { return other->m_descriptor == m_descriptor; });
    if (!shared && std::erase(m_loop.m_registered, m_descriptor) > 0) {
        ::epoll_ctl(m_loop.m_epoll, EPOLL_CTL_DEL, m_descriptor, nullptr);
    }
    m_loop.m_readersChanged = true;
}

void Loop::Reader::setEnabled(bool enabled)
{
    if (m_enabled != enabled) {
        m_enabled = enabled;
        m_loop.m_readersChanged = true;
    }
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

Loop::Timer::Timer(Loop& loop, std::function<void()> onFire, Arming /*arming*/)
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

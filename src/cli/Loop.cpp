#include "cli/Loop.h"

#ifdef WX_CLI_PLAIN_LOOP
#include <poll.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#else
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#endif

namespace cli {

#ifdef WX_CLI_PLAIN_LOOP

Loop::Loop()
{
    // Deadlines are kept to the nanosecond: the kernel's default 50 µs of
    // slack on every wait would show in the poll cadence.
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
        for (Reader* reader : m_readers) {
            if (reader->m_enabled) {
                m_polled.push_back({reader->m_descriptor, POLLIN, 0});
                m_polledReaders.push_back(reader);
            }
        }
        std::optional<Clock::time_point> due;
        for (const Timer* timer : m_timers) {
            if (timer->m_active && (!due || timer->m_due < *due)) {
                due = timer->m_due;
            }
        }
        timespec wait{};
        if (due) {
            const auto left = std::max(std::chrono::nanoseconds(0), *due - Clock::now());
            wait.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
            wait.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        }
        if (::ppoll(m_polled.data(), m_polled.size(), due ? &wait : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return m_code;
        }
        // Descriptors before deadlines, as in Qt's loop: bytes that are in
        // when a time-out strikes count.
        for (std::size_t i = 0; i < m_polled.size() && !m_exiting; ++i) {
            Reader* reader = m_polledReaders[i];
            if (reader && reader->m_enabled && m_polled[i].revents != 0) {
                reader->m_onReadable();
            }
        }
        const auto now = Clock::now();
        for (std::size_t i = 0; i < m_timers.size() && !m_exiting; ++i) {
            Timer* timer = m_timers[i];
            if (timer->m_active && timer->m_due <= now) {
                timer->m_active = false;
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
    : m_loop(loop), m_onFire(std::move(onFire))
{
    m_loop.m_timers.push_back(this);
}

Loop::Timer::~Timer()
{
    std::erase(m_loop.m_timers, this);
}

void Loop::Timer::start(std::chrono::nanoseconds after)
{
    m_due = Clock::now() + after;
    m_active = true;
}

void Loop::Timer::stop()
{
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
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { m_onFire(); });
}

Loop::Timer::~Timer() = default;

void Loop::Timer::start(std::chrono::nanoseconds after)
{
    // Qt's timers count whole milliseconds: rounded up, never early.
    m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(after));
}

void Loop::Timer::stop()
{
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

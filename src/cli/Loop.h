#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#ifdef Q_OS_LINUX
// A plain blocking loop over ppoll(2). Qt's event loop costs some 25 µs a
// wake over a blocking program (building its poll set, timer bookkeeping,
// event objects and signal dispatch), and a poll wakes the program twice:
// the command line waits here instead. Each timer is a timerfd, so the wait
// itself never arms and cancels a kernel timer: a wait that ends early on a
// reply would otherwise reprogram the CPU's timer twice, which a virtual
// machine pays for with exits, and a cadence is one periodic timer the
// kernel moves on by itself.
#define WX_CLI_PLAIN_LOOP 1
#include <poll.h>
#else
class QSocketNotifier;
class QTimer;
#endif

namespace cli {

// Where the command line waits: for descriptors to become readable and for
// deadlines, one call at a time, nothing nested. Where there is no plain
// loop it is Qt's event loop.
class Loop
{
public:
    class Timer;
    class Reader;

    Loop();
    ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Runs until exit() and returns its code.
    int run();
    void exit(int code);
    // Calls `call` from the loop once it runs.
    void post(std::function<void()> call);

private:
#ifdef WX_CLI_PLAIN_LOOP
    using Clock = std::chrono::steady_clock;
    std::vector<Timer*> m_timers;
    std::vector<Reader*> m_readers;
    std::vector<std::function<void()>> m_posted;
    std::vector<pollfd> m_polled;
    // Beside m_polled, one of the two; null once gone.
    std::vector<Reader*> m_polledReaders;
    std::vector<Timer*> m_polledTimers;
    bool m_exiting = false;
    int m_code = 0;
#endif
};

// Calls back once, `after` from start(); or, after startEvery(), at
// start + n × interval however long each call took, dropping the ticks
// missed while the program was busy rather than bunching them.
class Loop::Timer
{
public:
    Timer(Loop& loop, std::function<void()> onFire);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void start(std::chrono::nanoseconds after);
    void startEvery(std::chrono::nanoseconds interval);
    void stop();
    bool active() const;

private:
    friend class Loop;
    Loop& m_loop;
    std::function<void()> m_onFire;
#ifdef WX_CLI_PLAIN_LOOP
    void arm(Loop::Clock::time_point due, std::chrono::nanoseconds interval);
    // Whether the timer has struck since it was last armed, taking the strike.
    bool struck();

    int m_descriptor = -1; // the timerfd
    bool m_active = false;
    bool m_periodic = false;
#else
    void fire();

    std::unique_ptr<QTimer> m_timer;
    std::chrono::nanoseconds m_interval{0}; // 0: once
    std::chrono::steady_clock::time_point m_next;
#endif
};

// Calls back whenever a descriptor is readable (or has hung up), while
// enabled.
class Loop::Reader
{
public:
    Reader(Loop& loop, int descriptor, std::function<void()> onReadable);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void setEnabled(bool enabled);

private:
    friend class Loop;
    Loop& m_loop;
    int m_descriptor;
    std::function<void()> m_onReadable;
#ifdef WX_CLI_PLAIN_LOOP
    bool m_enabled = true;
#else
    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
};

} // namespace cli

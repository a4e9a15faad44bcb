#pragma once

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// WX_CLI_QT_LOOP asks for Qt's event loop where epoll is at hand too, as
// where there is none (Windows): the tests build the loop and the line that
// way as well, so that both ways are tried here.
#if defined(Q_OS_LINUX) && !defined(WX_CLI_QT_LOOP)
// A plain blocking loop over epoll(7). Qt's event loop costs some 25 µs a
// wake over a blocking program (building its poll set, timer bookkeeping,
// event objects and signal dispatch), and a poll wakes the program twice:
// the command line waits here instead. Each timer is a timerfd, so the wait
// itself never arms and cancels a kernel timer: a wait that ends early on a
// reply would otherwise reprogram the CPU's timer twice, which a virtual
// machine pays for with exits, and a cadence is one periodic timer the
// kernel moves on by itself. The descriptors stay registered between waits:
// a wait looks at the ones that became ready, where poll(2) would ask every
// descriptor, the terminal's line discipline among them, at every wait.
#define WX_CLI_PLAIN_LOOP 1
#include <sys/epoll.h>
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
    // Registers with epoll the descriptors enabled readers wait on, and
    // only those, once readers have changed.
    void registerReaders();

    int m_epoll = -1;
    std::vector<Timer*> m_timers;
    std::vector<Reader*> m_readers;
    std::vector<std::function<void()>> m_posted;
    // The readers' descriptors epoll watches now, and the ones it should.
    std::vector<int> m_registered;
    std::vector<int> m_wanted;
    bool m_readersChanged = false;
    std::vector<epoll_event> m_ready;
    // What one wait found, called in turn; null once gone.
    std::vector<Reader*> m_dueReaders;
    std::vector<Timer*> m_dueTimers;
    // Counts the waits.
    std::uint64_t m_round = 0;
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
    // How start() and stop() of a one-shot timer treat the kernel's timer.
    enum class Arming
    {
        // Set at every start(), cleared at every stop().
        Exact,
        // For a time-out restarted far more often than it strikes, such as a
        // reply's at every poll: start() leaves it alone while it is due no
        // later than the new deadline, and stop() while the next start, as
        // far from the last as that one was from the one before, comes
        // first. It may then strike early, once, and is set again for the
        // deadline there; the call still comes at the deadline, and never
        // after stop().
        Lazy,
    };

    Timer(Loop& loop, std::function<void()> onFire, Arming arming = Arming::Exact);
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
    void disarm();
    // Whether the kernel's strike, found by the wait of this round, is the
    // call due now; a lazy timer struck early is set again for its deadline.
    bool struck();

    Arming m_arming;
    int m_descriptor = -1; // the timerfd
    bool m_active = false;
    bool m_periodic = false;
    // The round of the loop the timer was last set in: a strike the wait
    // found before that is not this setting's.
    std::uint64_t m_setInRound = 0;
    // A lazy timer's deadline, and its kernel timer's.
    Loop::Clock::time_point m_due;
    bool m_kernelArmed = false;
    Loop::Clock::time_point m_kernelDue;
    // When a lazy timer was last started, and how long after the start
    // before.
    bool m_started = false;
    Loop::Clock::time_point m_lastStart;
    Loop::Clock::duration m_startGap = Loop::Clock::duration::max();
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

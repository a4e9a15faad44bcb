#include "cli/Loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Deadlines fire in their order, not the order they were set in; a timer
// stopped or moved later does not fire at its old time; calls posted before
// run() come first; exit() ends run() with its code.
TEST(CliLoop, TimersFireByDeadlineAndExitEndsTheRun)
{
    cli::Loop loop;
    std::string order;
    cli::Loop::Timer late(loop, [&] {
        order += 'L';
        loop.exit(7);
    });
    cli::Loop::Timer early(loop, [&] { order += 'E'; });
    cli::Loop::Timer stopped(loop, [&] { order += 'S'; });
    cli::Loop::Timer moved(loop, [&] { order += 'M'; });
    late.start(30ms);
    early.start(5ms);
    stopped.start(1ms);
    stopped.stop();
    moved.start(2ms);
    moved.start(15ms);
    loop.post([&] { order += 'P'; });
    EXPECT_TRUE(early.active());
    EXPECT_FALSE(stopped.active());

    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(order, "PEML");
    EXPECT_FALSE(late.active());
}

// A readable descriptor calls its reader until drained; a disabled reader is
// not called, and one destroyed by an earlier call of the same round is not
// called either.
TEST(CliLoop, ReadersAreCalledWhileEnabledAndNeverAfterTheyGo)
{
    int first[2];
    int second[2];
    ASSERT_EQ(::pipe2(first, O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(second, O_NONBLOCK), 0);
    cli::Loop loop;
    std::string seen;
    auto drain = [](int fd) {
        char byte;
        while (::read(fd, &byte, 1) > 0) {
        }
    };
    std::unique_ptr<cli::Loop::Reader> doomed;
    cli::Loop::Reader killer(loop, first[0], [&] {
        drain(first[0]);
        seen += 'K';
        doomed.reset();
    });
    doomed = std::make_unique<cli::Loop::Reader>(loop, second[0], [&] {
        drain(second[0]);
        seen += 'D';
    });
    cli::Loop::Reader disabled(loop, second[0], [&] { seen += 'X'; });
    disabled.setEnabled(false);
    cli::Loop::Timer end(loop, [&] { loop.exit(0); });
    end.start(50ms);

    ASSERT_EQ(::write(first[1], "a", 1), 1);
    ASSERT_EQ(::write(second[1], "b", 1), 1);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(seen, "K");
    for (int fd : {first[0], first[1], second[0], second[1]}) {
        ::close(fd);
    }
}

// A periodic timer strikes again and again until stopped; one a reader
// stops in the very round both are due in, as a reply stops its time-out,
// does not strike.
TEST(CliLoop, PeriodicTimersRepeatAndAStoppedTimerNeverStrikes)
{
    int line[2];
    ASSERT_EQ(::pipe2(line, O_NONBLOCK), 0);
    cli::Loop loop;
    int ticks = 0;
    int timeouts = 0;
    cli::Loop::Timer timeout(loop, [&] { ++timeouts; });
    cli::Loop::Reader reply(loop, line[0], [&] {
        char byte;
        while (::read(line[0], &byte, 1) > 0) {
        }
        timeout.stop();
    });
    cli::Loop::Timer tick(loop, [&] {
        if (++ticks == 5) {
            loop.exit(0);
        }
    });
    tick.startEvery(2ms);

    // Both due before the loop first looks: the reader goes first.
    timeout.start(1ns);
    const auto due = std::chrono::steady_clock::now() + 1ms;
    while (std::chrono::steady_clock::now() < due) {
    }
    ASSERT_EQ(::write(line[1], "r", 1), 1);

    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(tick.active());
    tick.stop();
    EXPECT_FALSE(tick.active());
    for (int fd : line) {
        ::close(fd);
    }
}

// A lazy time-out restarted faster than its span never calls back while it
// is restarted, and then calls back once, no sooner than the last deadline;
// started again for an earlier deadline, it calls back by that one; stopped,
// it never calls back, though its kernel timer is left to strike.
TEST(CliLoop, LazyTimeOutsCallAtTheirLatestDeadlineOnly)
{
    using Clock = std::chrono::steady_clock;
    cli::Loop loop;
    int calls = 0;
    Clock::time_point lastStart;
    Clock::time_point calledAt;
    cli::Loop::Timer timeout(
        loop,
        [&] {
            ++calls;
            calledAt = Clock::now();
        },
        cli::Loop::Timer::Arming::Lazy);
    int ticks = 0;
    cli::Loop::Timer tick(loop, [&] {
        if (++ticks <= 20) {
            lastStart = Clock::now();
            timeout.start(40ms);
        } else if (calls > 0) {
            loop.exit(0);
        }
    });
    tick.startEvery(5ms);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_GE(calledAt - lastStart, 40ms);
    tick.stop();

    std::string order;
    cli::Loop::Timer sooner(
        loop, [&] { order += 'S'; }, cli::Loop::Timer::Arming::Lazy);
    cli::Loop::Timer stopped(
        loop, [&] { order += 'X'; }, cli::Loop::Timer::Arming::Lazy);
    cli::Loop::Timer later(loop, [&] {
        order += 'L';
        loop.exit(0);
    });
    sooner.start(200ms);
    sooner.start(5ms);
    // Started twice close together, so its kernel timer is left set.
    stopped.start(10ms);
    stopped.start(10ms);
    stopped.stop();
    EXPECT_FALSE(stopped.active());
    later.start(60ms);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(order, "SL");
}

// A reader on a descriptor whose number an earlier reader's closed
// descriptor had is watched all the same.
TEST(CliLoop, AReaderOnAReusedDescriptorNumberIsWatched)
{
    cli::Loop loop;
    int first[2];
    ASSERT_EQ(::pipe2(first, O_NONBLOCK), 0);
    auto gone = std::make_unique<cli::Loop::Reader>(loop, first[0], [] {});
    int second[2] = {-1, -1};
    std::unique_ptr<cli::Loop::Reader> reader;
    bool called = false;
    cli::Loop::Timer end(loop, [&] { loop.exit(1); });
    // Once the loop has waited on the first descriptor: closed, then its
    // reader gone, then a new one on the same number.
    cli::Loop::Timer reopen(loop, [&] {
        ::close(first[0]);
        ::close(first[1]);
        gone.reset();
        ASSERT_EQ(::pipe2(second, O_NONBLOCK), 0);
        EXPECT_EQ(second[0], first[0]);
        reader = std::make_unique<cli::Loop::Reader>(loop, second[0], [&] {
            called = true;
            loop.exit(0);
        });
        ASSERT_EQ(::write(second[1], "x", 1), 1);
    });
    reopen.start(1ms);
    end.start(5s);
    EXPECT_EQ(loop.run(), 0);
    EXPECT_TRUE(called);
    reader.reset();
    for (int fd : second) {
        ::close(fd);
    }
}

} // namespace

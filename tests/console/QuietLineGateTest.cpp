#include "console/QuietLineGate.h"

#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace console;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The gate over a line the test describes: a reply of 53 bytes at 9600 baud
// is arriving while `arriving` holds, its last byte "just now".
class Gate : public ::testing::Test
{
protected:
    rtu::LineActivity line() const
    {
        ++looks;
        rtu::LineActivity now{};
        now.baud = 9600;
        now.awaited = 53;
        now.buffered = arriving ? 20 : 53;
        now.lastByteAt = arriving ? Clock::now() : Clock::now() - 1s;
        now.lastSentAt = Clock::now() - 2s;
        return now;
    }

    bool arriving = false;
    mutable int looks = 0; // how often the gate has looked at the line
    int interval = 50;
    std::vector<std::string> ran;
    QuietLineGate gate{[this] { return line(); }, [this] { return interval; }};
};

TEST_F(Gate, AQuietLineRunsTheHandlerAtOnce)
{
    gate.run([&] { ran.push_back("query"); }, false);
    EXPECT_EQ(ran, std::vector<std::string>{"query"});
}

TEST_F(Gate, HeldWhileAReplyArrivesThenRunInOrderAndPollsDoNotStack)
{
    arriving = true;
    gate.run([&] { ran.push_back("poll 1"); }, true);
    gate.run([&] { ran.push_back("read"); }, false);
    gate.run([&] { ran.push_back("poll 2"); }, true);
    // The gate looks again and again while the reply arrives.
    const int looked = looks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= looked + 3; }, 2000));
    EXPECT_TRUE(ran.empty()) << "not while the reply arrives";
    EXPECT_EQ(gate.held(), 2U);

    arriving = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 2000));
    EXPECT_EQ(ran, (std::vector<std::string>{"poll 1", "read"}));
}

TEST_F(Gate, AHeldPollDoesNotGoOutOncePollingStopped)
{
    arriving = true;
    gate.run([&] { ran.push_back("poll"); }, true);
    gate.run([&] { ran.push_back("query"); }, false);
    interval = 0;
    arriving = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held() == 0; }, 2000));
    EXPECT_EQ(ran, std::vector<std::string>{"query"});
}

TEST_F(Gate, ALineThatNeverGoesQuietHoldsARequestOnlySoLong)
{
    // One more interval and the exchange's 63.5 ms on the wire, then it
    // goes out all the same.
    arriving = true;
    const auto start = Clock::now();
    gate.run([&] { ran.push_back("poll"); }, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.empty(); }, 5000));
    EXPECT_GE(Clock::now() - start, 113ms);
}

} // namespace

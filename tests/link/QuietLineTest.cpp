#include "link/QuietLine.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(QuietLine, ARequestWaitsOnlyWhileAReplyIsArriving)
{
    const Clock::time_point now = Clock::time_point{} + 10s;
    const Clock::time_point never{};
    // 3.5 characters at 9600 baud: 35 bits, 3.6458 ms; a request of 8
    // characters takes 8.3333 ms.
    const auto gap = 3'645'833ns;
    const auto request = 8 * 1'041'666ns;
    const struct
    {
        const char* name;
        rtu::LineActivity line;
        std::optional<Clock::time_point> quiet;
    } cases[] = {
        {"ByteJustIn", {now - 1ms, now - 20ms, 10, 53, false, 9600}, now - 1ms + gap},
        {"ByteInAtThisMoment", {now, now - 5ms, 1, 7, false, 9600}, now + gap},
        {"QuietLongEnough", {now - 4ms, now - 20ms, 10, 53, false, 9600}, std::nullopt},
        {"AllAwaitedIn", {now - 1ms, now - 20ms, 53, 53, false, 9600}, std::nullopt},
        {"ReplyTakenAlready", {now - 1ms, now - 20ms, 0, 53, true, 9600}, std::nullopt},
        {"NothingAwaited", {now - 1ms, now - 20ms, 3, 0, false, 9600}, std::nullopt},
        {"NoRate", {now - 1ms, now - 20ms, 1, 7, false, 0}, std::nullopt},
        // No byte yet since the request: it is on the wire, and the reply
        // can start 3.5 characters after it.
        {"RequestStillOnTheWire", {never, now - 2ms, 0, 7, false, 9600}, now - 2ms + request + gap},
        {"ByteBeforeTheRequestCountsNot",
         {now - 1ms, now - 500us, 0, 7, false, 9600},
         now - 500us + request + gap},
        {"NoReplyLongAfterTheRequest", {never, now - 20ms, 0, 7, false, 9600}, std::nullopt},
        // All in, its receive event not yet handled: look again at once.
        {"ReplyInButNotHandled", {now - 1ms, now - 60ms, 53, 53, false, 9600, true}, now},
        {"ReplyInButNotHandledLongAgo", {now - 1s, now - 2s, 53, 53, false, 9600, true}, now},
        {"EventAfterTheTakenReply", {now - 1ms, now - 60ms, 6, 6, true, 9600, true}, std::nullopt},
        // At 4800 baud the gap is twice as long: 7.29 ms.
        {"SlowerLineLongerGap", {now - 4ms, now - 30ms, 1, 7, false, 4800}, now - 4ms + 2 * gap},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtu::quietAt(c.line, now), c.quiet) << c.name;
    }
}

TEST(QuietLine, AHeldRequestWaitsAtMostAnIntervalAndTheExchange)
{
    const rtu::LineActivity line{.awaited = 53, .baud = 9600};
    // 50 ms, then 8 + 53 characters and the gap.
    EXPECT_EQ(rtu::longestHold(line, 50ms), 50ms + 61 * 1'041'666ns + 3'645'833ns);
    EXPECT_EQ(rtu::longestHold(line, 0ms), 61 * 1'041'666ns + 3'645'833ns);
}

TEST(QuietLine, ShortestIntervalHoldsRequestAndReply)
{
    // (8 + 2 x registers + 5) bytes of ten bits, rounded up to whole ms.
    const struct
    {
        int registers;
        int baud;
        int ms;
    } cases[] = {
        {24, 9600, 64}, // 610 bits: 63.54 ms
        {1, 9600, 16},  // 150 bits: 15.6 ms
        {24, 4800, 128}, {24, 14400, 43}, {24, 19200, 32}, {2, 19200, 9},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtu::shortestPollIntervalMs(c.registers, c.baud), c.ms)
            << c.registers << " registers at " << c.baud;
    }
    EXPECT_EQ(rtu::exchangeWireTimeNs(24, 9600), 61 * 1'041'666);
}

} // namespace

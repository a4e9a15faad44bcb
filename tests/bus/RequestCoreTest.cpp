#include "FakeLine.h"

#include "bus/RequestCore.h"
#include "support/FramingCases.h"
#include "support/HexBytes.h"
#include "support/ReplyCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace std::chrono_literals;
using bus::Outcome;
using Kind = bus::Traffic::Kind;
using TimePoint = FakeLine::TimePoint;
using Verdict = ReplyCase::Verdict;

rtu::RequestFrame requestOf(const std::string& text)
{
    const auto bytes = hex(text);
    rtu::RequestFrame frame{};
    std::copy_n(bytes.begin(), frame.size(), frame.begin());
    return frame;
}

// The request's wire time, in whole milliseconds above, that the time-out
// starts after: eight characters.
std::chrono::nanoseconds requestWireTime(int baud)
{
    const std::int64_t ns = 8 * framingCharacterNs(baud);
    return std::chrono::milliseconds((ns + 999'999) / 1'000'000);
}

// The core on a fake line, everything it reports kept.
struct Rig
{
    explicit Rig(int baud) : line(baud), core(line)
    {
        core.setTap([this](const bus::Traffic& traffic) { taps.push_back(traffic); });
    }

    bool start(const std::string& request, std::chrono::milliseconds timeout, int retries = 0)
    {
        return core.start({requestOf(request), timeout, retries}, [this](const bus::Result& r) {
            result = r;
            ++calls;
        });
    }

    // What the tap saw come in, in order.
    std::vector<bus::Traffic> received() const
    {
        std::vector<bus::Traffic> out;
        for (const auto& traffic : taps) {
            if (traffic.kind != Kind::Sent) {
                out.push_back(traffic);
            }
        }
        return out;
    }

    FakeLine line;
    bus::RequestCore core;
    std::vector<bus::Traffic> taps;
    std::optional<bus::Result> result;
    int calls = 0;
};

std::vector<std::uint8_t> allBytes(const std::vector<bus::Traffic>& taps)
{
    std::vector<std::uint8_t> out;
    for (const auto& traffic : taps) {
        out.insert(out.end(), traffic.bytes.begin(), traffic.bytes.end());
    }
    return out;
}

// ---- where the reply ends -------------------------------------------------------

class CoreOnTheFramingTable : public testing::TestWithParam<FramingCase>
{
};

// The frames of the shared table end the attempt where and when the rule
// says: frames that are not the reply are passed over at their end, the
// first that is (or the first that is damaged) ends the attempt at its end,
// a bad CRC only once the line is quiet after it; nothing that came is lost
// to the tap.
TEST_P(CoreOnTheFramingTable, EndsTheAttemptWhereTheRuleSays)
{
    const FramingCase& c = GetParam();
    Rig rig(c.baud);
    const TimePoint sent = rig.line.now;
    ASSERT_TRUE(rig.start(c.request, 500ms));
    for (const FramingPiece& piece : c.pieces) {
        rig.line.arrive(piece.bytes, sent + std::chrono::nanoseconds(piece.readNs));
    }
    rig.line.runUntil(sent + 2s);
    ASSERT_EQ(rig.calls, 1);

    const auto cuts = framingCuts(c);
    const auto received = rig.received();
    std::size_t frame = 0;
    for (; frame < c.frames.size() && c.frames[frame].verdict == Verdict::NotOurs; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_LT(frame, received.size());
        EXPECT_EQ(received[frame].kind, Kind::Stray);
        EXPECT_EQ(received[frame].bytes, cuts[frame].bytes);
        EXPECT_EQ(received[frame].at - sent,
                  std::chrono::nanoseconds(
                      framingEndNs(c.baud, c.frames[frame].end, cuts[frame].lastReadNs)));
    }
    if (frame == c.frames.size()) {
        EXPECT_EQ(rig.result->outcome, Outcome::TimedOut);
        EXPECT_EQ(rig.result->replyTime, requestWireTime(c.baud) + 500ms);
    } else {
        const FramingFrame& ending = c.frames[frame];
        const auto end = ending.badCrc ? FramingFrame::End::Gap : ending.end;
        const auto endsAt =
            std::chrono::nanoseconds(framingEndNs(c.baud, end, cuts[frame].lastReadNs));
        const Outcome outcome = ending.verdict == Verdict::Taken       ? Outcome::Answered
                                : ending.verdict == Verdict::Exception ? Outcome::Exception
                                                                       : Outcome::Damaged;
        const Kind kind = outcome == Outcome::Answered    ? Kind::Reply
                          : outcome == Outcome::Exception ? Kind::Exception
                                                          : Kind::Damaged;
        EXPECT_EQ(rig.result->outcome, outcome);
        EXPECT_EQ(rig.result->reply, cuts[frame].bytes);
        EXPECT_EQ(rig.result->replyTime, endsAt);
        ASSERT_LT(frame, received.size());
        EXPECT_EQ(received[frame].kind, kind);
        EXPECT_EQ(received[frame].at - sent, endsAt);
        // Everything after the reply is nobody's.
        for (std::size_t i = frame + 1; i < received.size(); ++i) {
            EXPECT_EQ(received[i].kind, Kind::Stray);
        }
    }
    std::vector<std::uint8_t> everything;
    for (const FramingPiece& piece : c.pieces) {
        const auto bytes = hex(piece.bytes);
        everything.insert(everything.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(allBytes(received), everything);
}

INSTANTIATE_TEST_SUITE_P(Framing, CoreOnTheFramingTable, testing::ValuesIn(framingCases()),
                         [](const auto& info) { return framingCaseName(info.param); });

// ---- what a reply is ------------------------------------------------------------

class CoreOnTheReplyTable : public testing::TestWithParam<ReplyCase>
{
};

// Every reply of the shared table comes out as its verdict says: a wrong
// byte count is refused with its reason even when its CRC checks, and a
// frame for someone else is passed over until the time-out.
TEST_P(CoreOnTheReplyTable, TakesOnlyWhatAnswersTheRequest)
{
    const ReplyCase& c = GetParam();
    Rig rig(9600);
    const TimePoint sent = rig.line.now;
    ASSERT_TRUE(rig.start(c.request, 100ms));
    rig.line.arrive(c.reply, sent + 2ms);
    rig.line.runUntil(sent + 1s);
    ASSERT_EQ(rig.calls, 1);
    const bus::Result& result = *rig.result;
    switch (c.verdict) {
    case Verdict::Taken:
        ASSERT_EQ(result.outcome, Outcome::Answered);
        EXPECT_EQ(result.reply, hex(c.reply));
        EXPECT_EQ(result.reply[3] << 8 | result.reply[4], c.value);
        break;
    case Verdict::Exception:
        EXPECT_EQ(result.outcome, Outcome::Exception);
        EXPECT_EQ(result.exceptionCode, c.value);
        break;
    case Verdict::Refused:
        EXPECT_EQ(result.outcome, Outcome::Damaged);
        EXPECT_NE(result.refused.fault, rtu::ReplyFault::None);
        break;
    case Verdict::NotOurs:
        EXPECT_EQ(result.outcome, Outcome::TimedOut);
        ASSERT_FALSE(rig.received().empty());
        EXPECT_EQ(rig.received().front().kind, Kind::Stray);
        EXPECT_EQ(rig.received().front().bytes, hex(c.reply));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, CoreOnTheReplyTable, testing::ValuesIn(replyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason a reply of the wrong size was refused: the byte count asked
// for and the one it carried, as the window's decoder says it.
TEST(RequestCore, SaysWhyAReplyOfTheWrongSizeIsRefused)
{
    for (const char* reply : {"01 03 04 00 0A D8 42", "01 03 04 07 08 00 64 7B 6E"}) {
        SCOPED_TRACE(reply);
        Rig rig(9600);
        rig.start(kReadOne, 100ms);
        rig.line.arrive(reply, rig.line.now + 2ms);
        rig.line.runUntil(rig.line.now + 1s);
        ASSERT_TRUE(rig.result);
        EXPECT_EQ(rig.result->refused, (rtu::ReplyVerdict{rtu::ReplyFault::ByteCount, 2, 4}));
    }
}

// ---- attempts, time-outs, retries -----------------------------------------------

const std::string kReply = "01 03 02 07 08 BB B2";

// What the far end does after each attempt goes out: pieces, each with its
// delay after the request.
struct Answer
{
    std::string bytes;
    std::chrono::milliseconds after;
};

struct AttemptCase
{
    const char* name;
    int retries;
    std::vector<std::vector<Answer>> answers; // one per attempt; empty: silence
    Outcome outcome;
    std::vector<Outcome> attempts;
    std::vector<Kind> received;
};

void PrintTo(const AttemptCase& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<AttemptCase> attemptCases()
{
    std::vector<AttemptCase> cases = {
        {"answered", 0, {{{kReply, 5ms}}}, Outcome::Answered, {Outcome::Answered}, {Kind::Reply}},
        {"answeredInManyPieces",
         0,
         {{{"01", 3ms}, {"03", 4ms}, {"02 07", 5ms}, {"08", 6ms}, {"BB", 7ms}, {"B2", 8ms}}},
         Outcome::Answered,
         {Outcome::Answered},
         {Kind::Reply}},
        {"anotherStationPassedOver",
         0,
         {{{"02 03 02 07 08 FF B2", 5ms}, {kReply, 30ms}}},
         Outcome::Answered,
         {Outcome::Answered},
         {Kind::Stray, Kind::Reply}},
        {"exceptionNotRetried",
         2,
         {{{"01 83 02 C0 F1", 5ms}}},
         Outcome::Exception,
         {Outcome::Exception},
         {Kind::Exception}},
        {"badCrcThenRetried",
         1,
         {{{"01 03 02 07 08 BB B3", 5ms}}, {{kReply, 5ms}}},
         Outcome::Answered,
         {Outcome::Damaged, Outcome::Answered},
         {Kind::Damaged, Kind::Reply}},
        {"cutShortThenRetried",
         1,
         {{{"01 03 02", 5ms}}, {{kReply, 5ms}}},
         Outcome::Answered,
         {Outcome::Damaged, Outcome::Answered},
         {Kind::Damaged, Kind::Reply}},
        {"silent", 0, {{}}, Outcome::TimedOut, {Outcome::TimedOut}, {Kind::TimedOut}},
        {"silentThroughEveryRetry",
         2,
         {{}, {}, {}},
         Outcome::TimedOut,
         {Outcome::TimedOut, Outcome::TimedOut, Outcome::TimedOut},
         {Kind::TimedOut, Kind::TimedOut, Kind::TimedOut}},
        {"silentThenAnswered",
         1,
         {{}, {{kReply, 5ms}}},
         Outcome::Answered,
         {Outcome::TimedOut, Outcome::Answered},
         {Kind::TimedOut, Kind::Reply}},
        // The reply comes after the time-out: the request has ended, and the
        // late bytes are nobody's.
        {"late",
         0,
         {{{kReply, 150ms}}},
         Outcome::TimedOut,
         {Outcome::TimedOut},
         {Kind::TimedOut, Kind::Stray}},
    };
    // Noise that never falls silent long enough (its pauses are shorter
    // than the gap at 19200 baud) ends as damage at the time-out, with
    // everything it brought.
    std::vector<Answer> noise;
    for (int ms = 3; ms <= 104; ++ms) {
        noise.push_back({"FF", std::chrono::milliseconds(ms)});
    }
    cases.push_back({"noiseUntilTheTimeOut",
                     0,
                     {noise},
                     Outcome::Damaged,
                     {Outcome::Damaged},
                     {Kind::Damaged}});
    return cases;
}

class CoreAttempts : public testing::TestWithParam<AttemptCase>
{
};

TEST_P(CoreAttempts, EndEachAttemptAsTheLineSays)
{
    const AttemptCase& c = GetParam();
    constexpr auto kTimeout = 100ms;
    // At 19200 the noise's 2 ms pauses are longer than the gap but not the
    // hold; the request's wire time rounds to 5 ms.
    Rig rig(19200);
    const TimePoint start = rig.line.now;
    ASSERT_TRUE(rig.start(kReadOne, kTimeout, c.retries));
    EXPECT_TRUE(rig.core.busy());
    EXPECT_FALSE(rig.core.start({requestOf(kReadOne)}, [](const bus::Result&) {}));
    for (std::size_t attempt = 0; attempt < c.answers.size(); ++attempt) {
        ASSERT_EQ(rig.line.sent.size(), attempt + 1);
        EXPECT_EQ(rig.line.sent.back(), hex(kReadOne));
        const TimePoint sent = rig.line.sentAt.back();
        const std::size_t tapped = rig.taps.size();
        for (const Answer& answer : c.answers[attempt]) {
            rig.line.arrive(answer.bytes, sent + answer.after);
        }
        while (rig.line.sent.size() == attempt + 1 && rig.calls == 0) {
            ASSERT_TRUE(rig.line.wake);
            rig.line.runUntil(*rig.line.wake);
        }
        if (c.attempts[attempt] == Outcome::TimedOut) {
            // From the request's departure, to the nanosecond.
            const auto timedOut =
                std::find_if(rig.taps.begin() + static_cast<std::ptrdiff_t>(tapped), rig.taps.end(),
                             [](const auto& t) { return t.kind == Kind::TimedOut; });
            ASSERT_NE(timedOut, rig.taps.end());
            EXPECT_EQ(timedOut->at, sent + requestWireTime(19200) + kTimeout);
        }
    }
    rig.line.runUntil(start + 10s);
    ASSERT_EQ(rig.calls, 1);
    EXPECT_FALSE(rig.core.busy());
    EXPECT_EQ(rig.result->outcome, c.outcome);
    EXPECT_EQ(rig.result->attempts, c.attempts);
    EXPECT_EQ(rig.line.sent.size(), c.attempts.size());
    // What was still on its way is dropped before each further attempt.
    EXPECT_EQ(rig.line.discards, static_cast<int>(c.attempts.size()) - 1);
    if (c.outcome == Outcome::Answered) {
        EXPECT_EQ(rig.result->reply, hex(kReply));
    }
    std::vector<Kind> received;
    for (const auto& traffic : rig.received()) {
        received.push_back(traffic.kind);
    }
    EXPECT_EQ(received, c.received);
    // Nothing is left to wake for.
    EXPECT_FALSE(rig.line.wake);
}

INSTANTIATE_TEST_SUITE_P(Attempts, CoreAttempts, testing::ValuesIn(attemptCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what the core asks of the line ---------------------------------------------

// The line is told how many bytes the reply still needs, never more than
// the shortest answer still possible, and that nothing is awaited once it
// is in; it is asked to wake the core at the time-out, and at the silence
// while part of a reply is held.
TEST(RequestCore, TellsTheLineWhatItWaitsForAndWhen)
{
    Rig rig(9600);
    const TimePoint sent = rig.line.now;
    rig.start("01 04 00 00 00 18 F0 00", 500ms);
    const TimePoint timesOut = sent + requestWireTime(9600) + 500ms;
    EXPECT_EQ(rig.line.hints, std::vector<std::size_t>{5});
    EXPECT_EQ(rig.line.wake, timesOut);

    rig.line.arrive("01 04", sent + 3ms);
    EXPECT_EQ(rig.line.hints.back(), 3U);
    // The byte count is still to come: the adapter hold.
    EXPECT_EQ(rig.line.wake,
              sent + 3ms +
                  std::chrono::nanoseconds(framingEndNs(9600, FramingFrame::End::Hold, 0)));
    rig.line.arrive("30 07 08 07 09 07 0A 07 0B", sent + 5ms);
    EXPECT_EQ(rig.line.hints.back(), 53U - 11U);
    rig.line.arrive("07 0C 07 0D 07 0E 07 0F 07 10 07 11 07 12 07 13 07 14 07 15 07 16 07 17 07 "
                    "18 07 19 07 1A 07 1B 07 1C 07 1D 07 1E 07 1F EE DE",
                    sent + 20ms);
    ASSERT_EQ(rig.calls, 1);
    EXPECT_EQ(rig.result->outcome, Outcome::Answered);
    EXPECT_EQ(rig.line.hints.back(), 0U);
    EXPECT_FALSE(rig.line.wake);
}

// A lost line ends the request at once, with the line's reason, and is
// never retried.
TEST(RequestCore, ALostLineEndsTheRequestWithItsReason)
{
    Rig rig(9600);
    rig.start(kReadOne, 500ms, 3);
    rig.line.arrive("01 03", rig.line.now + 2ms);
    rig.line.lose("设备已断开");
    ASSERT_EQ(rig.calls, 1);
    EXPECT_EQ(rig.result->outcome, Outcome::PortFailed);
    EXPECT_EQ(rig.result->portError, QStringLiteral("设备已断开"));
    EXPECT_EQ(rig.result->attempts, std::vector<Outcome>{Outcome::PortFailed});
    EXPECT_EQ(rig.line.sent.size(), 1U);
    EXPECT_FALSE(rig.line.wake);
    // While no request waits, a loss is nobody's business.
    rig.line.lose("设备已断开");
    EXPECT_EQ(rig.calls, 1);
}

// `done` may start the next request at once, as a scan does; a request
// cancelled never calls back, leaves nothing to wake for, and what comes
// for it afterwards is nobody's.
TEST(RequestCore, DoneMayStartTheNextAndCancelDropsTheRequest)
{
    Rig rig(9600);
    std::vector<Outcome> outcomes;
    std::function<void(const bus::Result&)> again = [&](const bus::Result& r) {
        outcomes.push_back(r.outcome);
        if (outcomes.size() < 3) {
            rig.core.start({requestOf(kReadOne), 100ms, 0}, again);
        }
    };
    rig.core.start({requestOf(kReadOne), 100ms, 0}, again);
    for (int i = 0; i < 3; ++i) {
        rig.line.arrive(kReply, rig.line.now + 5ms);
    }
    EXPECT_EQ(outcomes, std::vector<Outcome>(3, Outcome::Answered));
    EXPECT_EQ(rig.line.sent.size(), 3U);

    rig.start(kReadOne, 100ms);
    rig.line.arrive("01 03 02", rig.line.now + 2ms);
    rig.core.cancel();
    EXPECT_FALSE(rig.core.busy());
    EXPECT_FALSE(rig.line.wake);
    EXPECT_EQ(rig.line.hints.back(), 0U);
    rig.line.arrive("07 08 BB B2", rig.line.now + 3ms);
    rig.line.runUntil(rig.line.now + 1s);
    EXPECT_EQ(rig.calls, 0);
    EXPECT_EQ(rig.received().back().kind, Kind::Stray);
    EXPECT_EQ(rig.received().back().bytes, hex("07 08 BB B2"));
}

// Bytes while no request waits reach the tap as they come, with the moment
// they were read: a late reply to a request given up, or noise.
TEST(RequestCore, BytesWhileNoRequestWaitsAreTappedAsTheyCome)
{
    Rig rig(9600);
    const TimePoint at = rig.line.now + 7ms;
    rig.line.arrive("01 03 02 07", at);
    ASSERT_EQ(rig.taps.size(), 1U);
    EXPECT_EQ(rig.taps[0].kind, Kind::Stray);
    EXPECT_EQ(rig.taps[0].bytes, hex("01 03 02 07"));
    EXPECT_EQ(rig.taps[0].at, at);
}

} // namespace

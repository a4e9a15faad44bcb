#include "cli/LateReplies.h"

#include <gtest/gtest.h>

namespace {

using Kind = bus::Traffic::Kind;

// Which of the core's traffic is a late reply: only bytes between a request
// given up and the next request, counted once per request however many
// pieces they come in.
TEST(CliLateReplies, OnlyWhatComesBetweenATimeOutAndTheNextRequest)
{
    const struct
    {
        const char* name;
        std::vector<Kind> traffic;
        long long late;
        bool lastWasLate;
    } cases[] = {
        {"answered", {Kind::Sent, Kind::Reply}, 0, false},
        {"bytes after an answer", {Kind::Sent, Kind::Reply, Kind::Stray}, 0, false},
        {"another station while waiting", {Kind::Sent, Kind::Stray, Kind::TimedOut}, 0, false},
        {"after a time-out", {Kind::Sent, Kind::TimedOut, Kind::Stray}, 1, true},
        {"in pieces", {Kind::Sent, Kind::TimedOut, Kind::Stray, Kind::Stray}, 1, true},
        {"the rest of a reply cut short", {Kind::Sent, Kind::Damaged, Kind::Stray}, 1, true},
        {"after the next request went out",
         {Kind::Sent, Kind::TimedOut, Kind::Sent, Kind::Stray},
         0,
         false},
        {"two requests given up",
         {Kind::Sent, Kind::TimedOut, Kind::Stray, Kind::Sent, Kind::TimedOut, Kind::Stray},
         2,
         true},
        {"a retry", {Kind::Sent, Kind::TimedOut, Kind::Sent, Kind::Reply, Kind::Stray}, 0, false},
    };
    for (const auto& c : cases) {
        cli::LateReplies late;
        for (const Kind kind : c.traffic) {
            late.see({kind, {0x01}, {}});
        }
        EXPECT_EQ(late.count(), c.late) << c.name;
        EXPECT_EQ(late.lastWasLate(), c.lastWasLate) << c.name;
    }
}

// Watched only from a result that timed out on: the tap was not set while
// the request was in flight.
TEST(CliLateReplies, FromATimeOutSeenInTheResult)
{
    cli::LateReplies late;
    late.timedOut();
    late.see({Kind::Stray, {0x01}, {}});
    EXPECT_EQ(late.count(), 1);
}

} // namespace

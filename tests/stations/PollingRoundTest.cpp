/*
 * Checks when a polling round asks which station, and what it makes of each outcome. A turn passes
 * through upcoming, begin and settle, or through cancel, which hands it back; at most one is in
 * flight at a time. The first tests run whole cycles through drive, which puts each turn's frame
 * on a ModelLine and notes the turn in a Taken. The later ones feed outcomes straight into settle
 * and move a local time themselves. Expected times are computed from wireExchangeTime, so they
 * follow the line's timing and not fixed numbers.
 */
#include "stations/PollingRound.h"

#include "ModelLine.h"
#include "link/Crc16.h"
#include "stations/WireLimit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using stations::Exchange;
using stations::Outcome;
using stations::PollingRound;
using stations::RoundSettings;
using stations::StationChange;
using stations::TimePoint;

// The time-out passed to the line for each exchange. The silent turns are computed from it too, so
// changing it moves the expected cycle lengths along.
constexpr auto kTimeout = 100ms;

// With the default cycle of 0 ms there is no interval to wait for, and the next turn is due as
// soon as the last one is settled.
RoundSettings settingsFor(stations::StationList list, std::chrono::milliseconds cycle = 0ms)
{
    RoundSettings settings;
    settings.stations = std::move(list);
    settings.cycle = cycle;
    return settings;
}

// One settled turn: its cycle, the station asked, the moment its request was handed out, and what
// settle reported for it.
struct Taken
{
    std::int64_t cycle;
    int station;
    TimePoint at;
    StationChange change;
};

// Drives the round on the line as the window and the command line do: wait
// for the turn's moment, take it, let the line answer, settle. Checks at
// every turn that no second request is handed out while one is in flight.
std::vector<Taken> drive(PollingRound& round, ModelLine& line, std::int64_t untilCycle)
{
    std::vector<Taken> taken;
    while (true) {
        const auto upcoming = round.upcoming();
        if (!upcoming) {
            ADD_FAILURE() << "no turn, and nothing in flight";
            break;
        }
        // A refused begin must also leave the turn in place, because the same turn is taken for
        // real two lines further on.
        EXPECT_FALSE(round.begin(upcoming->notBefore - 1ns)) << "taken before its moment";
        line.waitUntil(upcoming->notBefore);
        const auto turn = round.begin(line.now);
        if (!turn) {
            ADD_FAILURE() << "the turn upcoming could not be taken at its moment";
            break;
        }
        // The cycle is known once the turn is taken, so the first turn of cycle untilCycle is
        // begun and then cancelled. It is not sent and not noted, and a later drive on the same
        // round starts with it. With untilCycle 3 the result holds cycles 0, 1 and 2.
        if (round.cycle() >= untilCycle) {
            round.cancel();
            break;
        }
        EXPECT_EQ(turn->station, upcoming->station);
        EXPECT_EQ(turn->frame, upcoming->frame);
        EXPECT_EQ(round.inFlight(), turn->station);
        EXPECT_FALSE(round.upcoming()) << "a second request offered while one is in flight";
        EXPECT_FALSE(round.begin(line.now + 1h)) << "a second request handed out";
        // Kept before the exchange, which moves the line's time on.
        const TimePoint at = line.now;
        const Exchange exchange = line.exchange(turn->frame, kTimeout);
        // A braced list is evaluated from left to right, so the cycle is read while the turn is
        // still in flight and settle runs last. The time given to settle is the end of the
        // exchange.
        taken.push_back({round.cycle(), turn->station, at, round.settle(exchange, line.now)});
        EXPECT_FALSE(round.inFlight());
    }
    return taken;
}

// Drops all but the station numbers, so that the order of asking can be compared as one list.
std::vector<int> stationsOf(const std::vector<Taken>& taken)
{
    std::vector<int> out;
    for (const Taken& t : taken) {
        out.push_back(t.station);
    }
    return out;
}

TEST(PollingRound, AsksEveryStationInTurnAndKeepsEachOnesReadings)
{
    ModelLine line;
    line.plug(1, 100);
    line.plug(3, 300);
    line.plug(7, 3599);
    PollingRound round(settingsFor({1, 3, 7}), line.now);

    const auto taken = drive(round, line, 3);

    EXPECT_EQ(stationsOf(taken), (std::vector<int>{1, 3, 7, 1, 3, 7, 1, 3, 7}));
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // Three stations make a cycle: turn 4, for example, is station 3 in cycle 1.
        EXPECT_EQ(taken[i].cycle, static_cast<std::int64_t>(i / 3));
    }
    // The frames are the main window's query to each station in turn.
    EXPECT_EQ(line.sent.front(), rtu::queryFrame(1, 3, 0, 1));
    EXPECT_EQ(line.sent[1], rtu::queryFrame(3, 3, 0, 1));
    // The line is given tenths of a degree, so 3599 must come back as 359.9.
    const std::map<int, double> directions{{1, 10.0}, {3, 30.0}, {7, 359.9}};
    for (const auto& tally : round.tallies()) {
        EXPECT_EQ(tally.replies, 3) << tally.station;
        EXPECT_EQ(tally.timeouts + tally.damaged + tally.exceptions, 0) << tally.station;
        EXPECT_EQ(tally.direction(), directions.at(tally.station)) << tally.station;
        EXPECT_FALSE(tally.offline);
    }
    // Turn 8 is station 7's in cycle 2, the last one driven. Its reading is stamped one exchange
    // after the request was handed out.
    EXPECT_EQ(round.tally(7)->lastReadingAt, taken[8].at + stations::wireExchangeTime(9600, 1, 0ns))
        << "the reading's time is the end of its exchange";
    // A station that is not in the list has no tally, so callers get a null pointer for it.
    EXPECT_EQ(round.tally(2), nullptr);
}

TEST(PollingRound, AtIntervalZeroEachRequestFollowsTheLastReplyAtOnce)
{
    ModelLine line;
    for (std::uint8_t station = 1; station <= 8; ++station) {
        line.plug(station);
    }
    PollingRound round(settingsFor(stations::StationList{1, 2, 3, 4, 5, 6, 7, 8}), line.now);
    const TimePoint start = line.now;

    const auto taken = drive(round, line, 5);

    ASSERT_EQ(taken.size(), 40U);
    const auto exchange = stations::wireExchangeTime(9600, 1, 0ns);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        // No time is lost between turns, not even from one cycle to the next: turn 8, the first of
        // cycle 1, starts exactly 8 exchanges after the start.
        EXPECT_EQ(taken[i].at - start, static_cast<long>(i) * exchange) << i;
    }
    // An exchange is 185 bit times at 9600 baud, about 19.3 ms, so a cycle of eight takes about
    // 154 ms.
    EXPECT_EQ(round.lastCycleTime(), 8 * exchange);
}

TEST(PollingRound, KeepsTheCycleIntervalFromStartToStartAndNeverCatchesUp)
{
    ModelLine line;
    line.plug(1);
    line.plug(2);
    line.plug(3);
    const auto exchange = stations::wireExchangeTime(9600, 1, 0ns);
    {
        PollingRound round(settingsFor({1, 2, 3}, 500ms), line.now);
        const TimePoint start = line.now;
        const auto taken = drive(round, line, 4);
        ASSERT_EQ(taken.size(), 12U);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            // The first of each cycle on the interval, the rest back to back.
            EXPECT_EQ(taken[i].at - start,
                      static_cast<long>(i / 3) * 500ms + static_cast<long>(i % 3) * exchange)
                << i;
        }
        // The cycle time runs from start to start and so includes the wait: the three exchanges
        // fill about 58 of these 500 ms.
        EXPECT_EQ(round.lastCycleTime(), 500ms);
    }
    {
        // Three exchanges take 58 ms, more than the 30 ms asked: each cycle
        // starts when the last one ends, none is fitted in to make up.
        PollingRound round(settingsFor({1, 2, 3}, 30ms), line.now);
        // The line's time has moved on in the block above, so this round is measured from a start
        // of its own.
        const TimePoint start = line.now;
        const auto taken = drive(round, line, 4);
        ASSERT_EQ(taken.size(), 12U);
        for (std::size_t i = 0; i < taken.size(); ++i) {
            // Cycle 1 starts at about 58 ms, not at 30 or 60. A round that kept to the grid of 30
            // ms would fail here at turn 3.
            EXPECT_EQ(taken[i].at - start, static_cast<long>(i) * exchange) << i;
        }
    }
}

TEST(PollingRound, ASilentStationGoesOfflineAfterThreeIsAskedEveryTenthCycleAndComesBack)
{
    ModelLine line;
    line.plug(1);
    line.plug(2);
    line.plug(4);
    // Station 3 is polled but not plugged in, so each of its turns ends in a time-out.
    PollingRound round(settingsFor({1, 2, 3, 4}), line.now);

    auto taken = drive(round, line, 25);
    std::vector<std::int64_t> askedIn;
    for (const Taken& t : taken) {
        if (t.station == 3) {
            askedIn.push_back(t.cycle);
            // The change is reported once, at the third silence in a row, which falls in cycle 2.
            // The time-outs in cycles 12 and 22 report nothing new.
            EXPECT_EQ(t.change, t.cycle == 2 ? StationChange::WentOffline : StationChange::None);
        } else {
            EXPECT_EQ(t.change, StationChange::None);
        }
    }
    // Three turns in a row, then one every ten cycles: 2 + 10 = 12 and 12 + 10 = 22.
    EXPECT_EQ(askedIn, (std::vector<std::int64_t>{0, 1, 2, 12, 22}));
    EXPECT_TRUE(round.tally(3)->offline);
    EXPECT_EQ(round.tally(3)->timeouts, 5);
    EXPECT_EQ(round.tally(1)->replies, 25) << "the others were asked in every cycle";

    // Plugged in again, it is noticed at its next turn, in cycle 32, and
    // asked in every cycle from then on.
    line.plug(3, 450);
    // The same round goes on from the turn that the first drive cancelled, so its cycle numbers
    // and tallies carry over. Cycle 36 itself is left out.
    taken = drive(round, line, 36);
    askedIn.clear();
    for (const Taken& t : taken) {
        if (t.station == 3) {
            askedIn.push_back(t.cycle);
            EXPECT_EQ(t.change, t.cycle == 32 ? StationChange::CameBack : StationChange::None);
        }
    }
    EXPECT_EQ(askedIn, (std::vector<std::int64_t>{32, 33, 34, 35}));
    EXPECT_FALSE(round.tally(3)->offline);
    EXPECT_EQ(round.tally(3)->direction(), 45.0);
    // A reply ends the run of silences, so three new ones would be needed to go offline again.
    EXPECT_EQ(round.tally(3)->silentInRow, 0);
}

TEST(PollingRound, OneDeadStationOfEightCostsTheOthersOneTimeOutInTenCycles)
{
    ModelLine line;
    for (std::uint8_t station = 1; station <= 8; ++station) {
        if (station != 5) {
            line.plug(station);
        }
    }
    PollingRound round(settingsFor(stations::StationList{1, 2, 3, 4, 5, 6, 7, 8}), line.now);
    // The length of cycle 42 needs the start of cycle 43, so the drive has to run up to 44.
    const auto taken = drive(round, line, 44);

    // Each cycle's length, from the start of its first request to the next
    // cycle's, in the round's own timeline.
    std::map<std::int64_t, TimePoint> starts;
    for (const Taken& t : taken) {
        // try_emplace keeps the entry already there, so each cycle holds the time of its first
        // turn.
        starts.try_emplace(t.cycle, t.at);
    }
    const auto exchange = stations::wireExchangeTime(9600, 1, 0ns);
    // A silent turn is the gap and the request, then the time-out, which
    // runs from when the request has left.
    const auto silent =
        std::chrono::nanoseconds(rtu::interFrameGapNs(9600) + rtu::wireTimeNs(8, 9600)) + kTimeout;
    int longer = 0;
    // Cycles 0 to 2 are left out: station 5 is still being asked in each of them before it goes
    // offline.
    for (std::int64_t cycle = 3; cycle < 43; ++cycle) {
        const auto length = starts.at(cycle + 1) - starts.at(cycle);
        // About 247 ms with the silent turn against 135 ms without it. Any other length fails the
        // check in the else branch.
        if (length == 7 * exchange + silent) {
            ++longer;
            EXPECT_EQ(cycle % 10, 2) << "asked ten cycles after its last turn";
        } else {
            EXPECT_EQ(length, 7 * exchange) << "cycle " << cycle;
        }
    }
    // Cycles 12, 22, 32 and 42 out of the 40 looked at.
    EXPECT_EQ(longer, 4) << "one cycle in ten";
}

// One station's outcomes, fed in order, and what the round makes of them.
struct OutcomeCase
{
    const char* name;
    std::vector<Outcome> outcomes;
    // Whether the station is offline, and how long its run of silences is, after the last outcome.
    bool offline;
    int silentInRow;
    // The changes reported, one per outcome.
    std::vector<StationChange> changes;
};

// GoogleTest finds this by its name and prints the case's name on a failure instead of the bytes
// of the struct.
void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class StationOutcomes : public ::testing::TestWithParam<OutcomeCase>
{
};

// Short names, so that a row of the table below reads as a sequence of outcomes above its sequence
// of changes.
constexpr auto A = Outcome::Answered;
constexpr auto E = Outcome::Exception;
constexpr auto D = Outcome::Damaged;
constexpr auto T = Outcome::TimedOut;
constexpr auto no = StationChange::None;
constexpr auto off = StationChange::WentOffline;
constexpr auto back = StationChange::CameBack;

// Builds a reply to function 3 with one register: station, function, byte count, the value with
// its high byte first, then the CRC. For 1234 the value bytes are 0x04 and 0xD2.
std::vector<std::uint8_t> readReply(std::uint8_t station, std::uint16_t value)
{
    std::vector<std::uint8_t> reply{station, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    sim::appendCrc(reply);
    return reply;
}

TEST_P(StationOutcomes, CountAndSwitchOfflineAsTheyShould)
{
    const OutcomeCase& c = GetParam();
    TimePoint now{};
    PollingRound round(settingsFor({9}), now);
    // The exchange takes a view of these bytes, so they are held outside the loop, where they
    // outlive each settle.
    const auto reply = readReply(9, 1234);
    std::vector<StationChange> changes;
    int answers = 0;
    for (const Outcome outcome : c.outcomes) {
        const auto turn = round.upcoming();
        ASSERT_TRUE(turn);
        // Takes each turn 10 ms after its moment or later; max keeps the time from running
        // backwards when the turn is already due.
        now = std::max(now, turn->notBefore) + 10ms;
        ASSERT_TRUE(round.begin(now));
        Exchange exchange{outcome, {}, 0};
        if (outcome == Outcome::Answered) {
            exchange.reply = reply;
            ++answers;
        }
        if (outcome == Outcome::Exception) {
            exchange.reply = std::span<const std::uint8_t>();
            exchange.exceptionCode = 0x04;
        }
        changes.push_back(round.settle(exchange, now));
    }
    const auto& tally = round.tallies().front();
    EXPECT_EQ(tally.offline, c.offline);
    EXPECT_EQ(tally.silentInRow, c.silentInRow);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(tally.replies, answers);
    // Each outcome must land in exactly one of the four counts, so their sum is the number of
    // outcomes fed in.
    EXPECT_EQ(tally.replies + tally.exceptions + tally.damaged + tally.timeouts,
              static_cast<std::int64_t>(c.outcomes.size()));
    // Without an answer there is no reading whose direction could be compared.
    if (answers > 0) {
        EXPECT_EQ(tally.direction(), 123.4);
    }
}

// Each row needs as many changes as outcomes. In ComesBackWithAReply the third silence switches
// the station off, the fourth reports nothing, the answer brings it back, and the last silence
// starts a new run of 1. The row names become test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, StationOutcomes,
    ::testing::Values(
        OutcomeCase{"ThreeSilences", {T, T, T}, true, 3, {no, no, off}},
        OutcomeCase{"TwoAreNotEnough", {T, T}, false, 2, {no, no}},
        OutcomeCase{"AnAnswerBreaksTheRun", {T, T, A, T, T}, false, 2, {no, no, no, no, no}},
        OutcomeCase{"AnExceptionIsAnAnswer", {T, T, E, T, T}, false, 2, {no, no, no, no, no}},
        // A damaged reply could be anyone's: it is no silence and no answer.
        OutcomeCase{"DamageNeitherBreaksNorLengthens", {T, T, D, T}, true, 3, {no, no, no, off}},
        OutcomeCase{"SilentOnceOffline", {T, T, T, T, T}, true, 5, {no, no, off, no, no}},
        OutcomeCase{"DamageDoesNotBringItBack", {T, T, T, D}, true, 3, {no, no, off, no}},
        OutcomeCase{
            "ComesBackWithAReply", {T, T, T, T, A, T}, false, 1, {no, no, off, no, back, no}},
        OutcomeCase{"ComesBackWithAnException", {T, T, T, E}, false, 0, {no, no, off, back}},
        OutcomeCase{
            "OfflineAgain", {T, T, T, A, T, T, T}, true, 3, {no, no, off, back, no, no, off}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PollingRound, ADeadStationAloneIsAskedEveryTenthCycleOfTheInterval)
{
    TimePoint now{};
    PollingRound round(settingsFor({4}, 1000ms), now);
    std::vector<TimePoint> asked;
    for (int turn = 0; turn < 5; ++turn) {
        const auto upcoming = round.upcoming();
        ASSERT_TRUE(upcoming);
        now = std::max(now, upcoming->notBefore);
        ASSERT_TRUE(round.begin(now));
        asked.push_back(now);
        // The time-out ends well within the 1000 ms interval, so the interval alone sets when the
        // next turn is due.
        now += kTimeout;
        round.settle({Outcome::TimedOut, {}, 0}, now);
    }
    // Cycles 0, 1, 2, then 12 and 22, a second apart each.
    EXPECT_EQ(asked[1] - asked[0], 1s);
    EXPECT_EQ(asked[2] - asked[1], 1s);
    EXPECT_EQ(asked[3] - asked[2], 10s);
    EXPECT_EQ(asked[4] - asked[3], 10s);
    // Cycles in which nobody is asked still count: five turns have led to cycle 22.
    EXPECT_EQ(round.cycle(), 22);
}

TEST(PollingRound, ARepliedFrameOfAnotherShapeCountsAsDamaged)
{
    TimePoint now{};
    RoundSettings settings = settingsFor({9});
    // With two registers asked for, a fitting reply carries four data bytes.
    settings.count = 2;
    PollingRound round(settings, now);
    const auto oneRegister = readReply(9, 1234);
    const auto fromElsewhere = [] {
        std::vector<std::uint8_t> reply{8, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04};
        sim::appendCrc(reply);
        return reply;
    }();
    const auto good = [] {
        std::vector<std::uint8_t> reply{9, 0x03, 0x04, 0x07, 0x08, 0xFF, 0xFF};
        sim::appendCrc(reply);
        return reply;
    }();
    // All three are handed in as Answered and carry a proper CRC. The round itself must see that
    // the first has one register too few and that the second comes from station 8.
    for (const auto* reply : {&oneRegister, &fromElsewhere, &good}) {
        ASSERT_TRUE(round.begin(now));
        round.settle({Outcome::Answered, *reply, 0}, now);
    }
    const auto& tally = round.tallies().front();
    EXPECT_EQ(tally.damaged, 2);
    EXPECT_EQ(tally.replies, 1);
    EXPECT_EQ(tally.registers, (std::vector<std::uint16_t>{0x0708, 0xFFFF}));
    // The direction comes from the first register: 0x0708 is 1800, or 180.0 degrees.
    EXPECT_EQ(tally.direction(), 180.0);
}

TEST(PollingRound, ACancelledTurnIsAskedAgainAndNotCounted)
{
    TimePoint now{};
    PollingRound round(settingsFor({1, 2}), now);
    ASSERT_EQ(round.begin(now)->station, 1);
    round.settle({Outcome::TimedOut, {}, 0}, now);
    ASSERT_EQ(round.begin(now)->station, 2);
    round.cancel();
    EXPECT_FALSE(round.inFlight());
    // An outcome that arrives after the cancel must change nothing, or the station would be
    // charged with a time-out for a turn that was withdrawn.
    EXPECT_EQ(round.settle({Outcome::TimedOut, {}, 0}, now), StationChange::None)
        << "nothing in flight to settle";
    EXPECT_EQ(round.tally(2)->timeouts, 0);
    // Station 2 gets its turn back in the same cycle; the round does not skip on to station 1.
    ASSERT_EQ(round.begin(now)->station, 2);
    EXPECT_EQ(round.cycle(), 0);
}

TEST(PollingRound, AnEmptyListAsksNobody)
{
    PollingRound round(settingsFor({}), TimePoint{});
    EXPECT_FALSE(round.upcoming());
    // Waiting does not help either: an hour later there is still no turn to take.
    EXPECT_FALSE(round.begin(TimePoint{} + 1h));
}

} // namespace

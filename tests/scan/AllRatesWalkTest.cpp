#include "scan/AllRatesWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using scan::AllRatesWalk;
using scan::FoundAt;
using scan::RateAsk;
using scan::ScanRange;

TEST(AllRatesWalk, AsksTheWholeRangeAtEachRateInTurn)
{
    AllRatesWalk walk(ScanRange{16, 18, 100});
    std::vector<RateAsk> asked;
    while (const auto ask = walk.next()) {
        asked.push_back(*ask);
        EXPECT_EQ(walk.next(), std::nullopt) << "still asking " << ask->station;
        EXPECT_EQ(walk.current(), *ask);
        EXPECT_EQ(walk.rate(), ask->rate);
        walk.settle(false);
    }
    const auto at = [](int rate, int station, bool changed) {
        return RateAsk{rate, station, changed};
    };
    EXPECT_EQ(asked, (std::vector<RateAsk>{
                         at(4800, 16, true), at(4800, 17, false), at(4800, 18, false),
                         at(9600, 16, true), at(9600, 17, false), at(9600, 18, false),
                         at(14400, 16, true), at(14400, 17, false), at(14400, 18, false),
                         at(19200, 16, true), at(19200, 17, false), at(19200, 18, false)}));
    EXPECT_TRUE(walk.finished());
    EXPECT_EQ(walk.settled(), 12);
    EXPECT_EQ(walk.total(), 12);
    EXPECT_EQ(walk.current(), std::nullopt);
}

// Each station that answered is listed with the rate it answered at, in the
// order found; a station at one address answering at two rates is two finds.
TEST(AllRatesWalk, ListsEachFindWithItsRate)
{
    AllRatesWalk walk(ScanRange{1, 20, 100});
    const std::vector<FoundAt> answering = {{17, 19200}, {3, 9600}, {17, 4800}};
    while (const auto ask = walk.next()) {
        walk.settle(std::find(answering.begin(), answering.end(),
                              FoundAt{ask->station, ask->rate}) != answering.end());
    }
    EXPECT_EQ(walk.found(), (std::vector<FoundAt>{{17, 4800}, {3, 9600}, {17, 19200}}));
}

TEST(AllRatesWalk, SettlingWithNothingAskedChangesNothing)
{
    AllRatesWalk walk(ScanRange{1, 2, 100});
    walk.settle(true);
    EXPECT_TRUE(walk.found().empty());
    EXPECT_EQ(walk.settled(), 0);
    EXPECT_EQ(walk.next(), (RateAsk{4800, 1, true}));
}

struct TimeLeftCase
{
    int settledBefore;  // questions settled before the look
    bool asking;        // one handed out and not yet settled
    std::int64_t spent; // ms the one being asked has taken
    std::int64_t left;  // ms
};

class AllRatesTimeLeft : public ::testing::TestWithParam<TimeLeftCase>
{
};

// 1 to 247 at 100 ms a station: 24.7 s a rate, 98.8 s in all.
TEST_P(AllRatesTimeLeft, CountsEveryRateStillToCome)
{
    const TimeLeftCase& c = GetParam();
    AllRatesWalk walk(ScanRange{1, 247, 100});
    for (int i = 0; i < c.settledBefore; ++i) {
        ASSERT_TRUE(walk.next());
        walk.settle(false);
    }
    if (c.asking) {
        ASSERT_TRUE(walk.next());
    }
    EXPECT_EQ(walk.settled(), c.settledBefore);
    EXPECT_EQ(walk.timeLeftMs(c.spent), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllRatesTimeLeft,
    ::testing::Values(TimeLeftCase{0, false, 0, 98800}, TimeLeftCase{0, true, 30, 98770},
                      // Never more than a time-out on one station.
                      TimeLeftCase{0, true, 250, 98700}, TimeLeftCase{1, false, 30, 98700},
                      // The last station at 4800, the first at 9600.
                      TimeLeftCase{246, true, 40, 74160}, TimeLeftCase{247, false, 0, 74100},
                      TimeLeftCase{247, true, 10, 74090}, TimeLeftCase{987, true, 99, 1},
                      TimeLeftCase{988, false, 0, 0}));

TEST(AllRatesWalk, TakesTheRatesItIsGiven)
{
    const int rates[] = {19200, 9600};
    AllRatesWalk walk(ScanRange{7, 7, 50}, rates);
    EXPECT_EQ(walk.timeLeftMs(), 100);
    EXPECT_EQ(walk.next(), (RateAsk{19200, 7, true}));
    walk.settle(true);
    EXPECT_EQ(walk.next(), (RateAsk{9600, 7, true}));
    walk.settle(false);
    EXPECT_EQ(walk.found(), (std::vector<FoundAt>{{7, 19200}}));
    EXPECT_THROW(AllRatesWalk(ScanRange{}, std::span<const int>()), std::invalid_argument);
}

} // namespace

/*
 * Checks how three typed scan fields become either a ScanRange or one refusal message, and how a
 * ScanWalk then steps through such a range. The first half is a table run through checkScanInput,
 * whose result is a variant holding the range or the text. The second half drives the walk by its
 * strict alternation: next() hands out a station, and settle() must follow before another is
 * given. The same walk also estimates the time left.
 */
#include "scan/ScanRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using scan::checkScanInput;
using scan::ScanRange;
using scan::ScanWalk;

constexpr auto none = std::nullopt;
const std::string badFrom = "起始设备地址有误，应该为1-247的整数!";
const std::string badTo = "结束设备地址有误，应该为1-247的整数!";
const std::string reversed = "起始设备地址不能大于结束设备地址!";
const std::string badTimeout = "超时时间有误，应该为20-5000的整数(毫秒)!";

struct InputCase
{
    // An empty optional is a field that yielded no number. Doubles let the table hold fractions,
    // NaN and infinities, which an integer could not carry to the check.
    std::optional<double> from, to, timeout;
    std::variant<ScanRange, std::string> expected;
};

class ScanInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(ScanInput, IsTakenOrRefusedWithItsMessage)
{
    const InputCase& c = GetParam();
    const auto outcome = checkScanInput(c.from, c.to, c.timeout);
    if (const auto* range = std::get_if<ScanRange>(&c.expected)) {
        // The streamed std::get runs only when the assertion fails, so it does not throw while the
        // outcome holds a range.
        ASSERT_TRUE(std::holds_alternative<ScanRange>(outcome)) << std::get<std::string>(outcome);
        EXPECT_EQ(std::get<ScanRange>(outcome), *range);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), std::get<std::string>(c.expected));
    }
}

// NaN compares false with everything, so a test of the form x < 1 || x > 247 would let it through.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Rows with several faults pin the order of the checks: 0 with two empty fields reports the first
// field, and 2 to 1 with no time-out reports the reversed range.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanInput,
    ::testing::Values(
        // Taken: the defaults, the widest range, one station, the time-out's ends.
        InputCase{1, 35, 100, ScanRange{1, 35, 100}},
        InputCase{1, 247, 100, ScanRange{1, 247, 100}}, InputCase{7, 7, 20, ScanRange{7, 7, 20}},
        InputCase{247, 247, 5000, ScanRange{247, 247, 5000}},
        // The first field wrong, whatever the others hold.
        InputCase{none, 35, 100, badFrom}, InputCase{0, 35, 100, badFrom},
        InputCase{248, 248, 100, badFrom}, InputCase{-1, 35, 100, badFrom},
        InputCase{1.5, 35, 100, badFrom}, InputCase{nan, 35, 100, badFrom},
        InputCase{-inf, 35, 100, badFrom}, InputCase{0, none, none, badFrom},
        // The second.
        InputCase{1, none, 100, badTo}, InputCase{1, 0, 100, badTo}, InputCase{1, 248, 100, badTo},
        InputCase{1, 34.9, 100, badTo}, InputCase{1, inf, 100, badTo},
        // A range upside down.
        InputCase{36, 35, 100, reversed}, InputCase{247, 1, 100, reversed},
        InputCase{2, 1, none, reversed},
        // The time-out.
        InputCase{1, 35, none, badTimeout}, InputCase{1, 35, 19, badTimeout},
        InputCase{1, 35, 5001, badTimeout}, InputCase{1, 35, 99.5, badTimeout},
        InputCase{1, 35, 0, badTimeout}, InputCase{1, 35, -100, badTimeout},
        InputCase{1, 35, inf, badTimeout}));

TEST(ScanWalk, AsksEachStationOnceInOrderAndOneAtATime)
{
    ScanWalk walk(ScanRange{5, 7, 100});
    std::vector<int> asked;
    // An empty next() means either still asking or finished, so the loop ends properly only
    // because each pass settles its station.
    while (const auto station = walk.next()) {
        asked.push_back(*station);
        EXPECT_EQ(walk.next(), std::nullopt) << "still asking " << *station;
        EXPECT_EQ(walk.current(), *station);
        walk.settle();
    }
    EXPECT_EQ(asked, (std::vector<int>{5, 6, 7}));
    EXPECT_TRUE(walk.finished());
    EXPECT_EQ(walk.settled(), 3);
    EXPECT_EQ(walk.current(), std::nullopt);
}

TEST(ScanWalk, TimeLeftCountsAWholeTimeOutForEveryStationNotYetSettled)
{
    ScanWalk walk(ScanRange{1, 247, 100});
    EXPECT_EQ(walk.timeLeftMs(), 24700);
    ASSERT_EQ(walk.next(), 1);
    EXPECT_EQ(walk.timeLeftMs(30), 24670);
    // The 250 ms spent count as 100, leaving 246 stations of 100 ms. A negative time below counts
    // as 0.
    EXPECT_EQ(walk.timeLeftMs(250), 24600) << "a station never takes more than its time-out";
    EXPECT_EQ(walk.timeLeftMs(-5), 24700);
    walk.settle();
    EXPECT_EQ(walk.timeLeftMs(30), 24600) << "nothing is being asked between two stations";
    while (walk.next()) {
        walk.settle();
    }
    EXPECT_EQ(walk.timeLeftMs(), 0);
}

} // namespace

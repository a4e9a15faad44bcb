/*
 * Checks how numbers typed by an operator become an address range or a poll cycle. Each check
 * returns either the value or the message to show, and the tests compare messages word for word.
 * An input arrives as an optional double, so a missing number, a fraction, NaN and infinity all
 * have to be refused before anything is turned into an integer.
 */
#include "stations/AssignmentRange.h"
#include "stations/RoundSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using stations::AssignmentRange;
using stations::checkAssignmentInput;
using stations::checkCycleInput;

constexpr auto none = std::nullopt;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const std::string badFirst = "起始地址有误，应该为1-35的整数!";
const std::string badLast = "结束地址有误，应该为1-35的整数!";
const std::string backwards = "起始地址不能大于结束地址!";
const std::string badFactory = "出厂地址有误，应该为1-247的整数!";

// Holds one row of input; the alternative in the expected variant decides whether the row is to be
// accepted or refused.
struct RangeCase
{
    std::optional<double> first, last, factory;
    std::variant<AssignmentRange, std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RangeCase; it then shows the three inputs instead of raw bytes.
void PrintTo(const RangeCase& c, std::ostream* os)
{
    for (const auto& field : {c.first, c.last, c.factory}) {
        *os << (field ? std::to_string(*field) : "(none)") << ' ';
    }
}

class AssignmentInput : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(AssignmentInput, IsTakenOrRefusedWithItsMessage)
{
    const RangeCase& c = GetParam();
    const auto outcome = checkAssignmentInput(c.first, c.last, c.factory);
    if (const auto* range = std::get_if<AssignmentRange>(&c.expected)) {
        // The message is streamed only when the assertion fails, and then the outcome does hold a
        // string, so this std::get cannot throw.
        ASSERT_TRUE(std::holds_alternative<AssignmentRange>(outcome))
            << std::get<std::string>(outcome);
        EXPECT_EQ(std::get<AssignmentRange>(outcome), *range);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), std::get<std::string>(c.expected));
    }
}

// Rows with several faults fix the order of the checks: first address, last address, their order,
// then the factory address. So 35, 1 and no factory address is reported as backwards. A range of
// one address is allowed, and so is a factory address inside the range, as in 1 to 3 with 2. The
// factory address may go up to 247, the others only to 35.
INSTANTIATE_TEST_SUITE_P(
    Table, AssignmentInput,
    ::testing::Values(RangeCase{2, 9, 1, AssignmentRange{2, 9, 1}},
                      RangeCase{1, 35, 1, AssignmentRange{1, 35, 1}},
                      RangeCase{7, 7, 247, AssignmentRange{7, 7, 247}},
                      RangeCase{1, 3, 2, AssignmentRange{1, 3, 2}},
                      // The first address, whatever the others hold.
                      RangeCase{none, 9, 1, badFirst}, RangeCase{0, 9, 1, badFirst},
                      RangeCase{36, 36, 1, badFirst}, RangeCase{1.5, 9, 1, badFirst},
                      RangeCase{nan, 9, 1, badFirst}, RangeCase{-inf, none, none, badFirst},
                      // The last.
                      RangeCase{2, none, 1, badLast}, RangeCase{2, 36, 1, badLast},
                      RangeCase{2, 8.9, 1, badLast}, RangeCase{2, inf, 1, badLast},
                      // Backwards.
                      RangeCase{9, 2, 1, backwards}, RangeCase{35, 1, none, backwards},
                      // The factory address.
                      RangeCase{2, 9, none, badFactory}, RangeCase{2, 9, 0, badFactory},
                      RangeCase{2, 9, 248, badFactory}, RangeCase{2, 9, 1.25, badFactory},
                      RangeCase{2, 9, nan, badFactory}));

// Both ends belong to the range: 0 and 60000 are taken, -1 and 60001 refused.
TEST(CycleInput, TakesWholeMillisecondsFromZeroToAMinute)
{
    const std::string bad = "周期时长有误，应该为0-60000的整数(毫秒)，0 为尽快轮询!";
    EXPECT_EQ(std::get<std::chrono::milliseconds>(checkCycleInput(0)), 0ms);
    EXPECT_EQ(std::get<std::chrono::milliseconds>(checkCycleInput(1)), 1ms);
    EXPECT_EQ(std::get<std::chrono::milliseconds>(checkCycleInput(60000)), 60000ms);
    // Every element is spelled out as an optional because a braced list in a range-for must have a
    // single element type.
    for (const std::optional<double> refused :
         {std::optional<double>{}, std::optional<double>{-1}, std::optional<double>{60001},
          std::optional<double>{0.5}, std::optional<double>{nan}, std::optional<double>{inf}}) {
        const auto outcome = checkCycleInput(refused);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), bad);
    }
}

} // namespace

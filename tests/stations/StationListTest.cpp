/*
 * Checks how a typed list of stations is read and how a list is written back as text.
 * parseStationList gives either the stations in ascending order or the message for the user, and
 * the table pins both word for word. The last test joins the two directions: what stationListText
 * writes must be read back as the same list.
 */
#include "stations/StationList.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

using stations::parseStationList;
using stations::StationList;
using stations::stationListText;

// Both ends are included: range(1, 8) holds eight stations. The round brackets matter, since
// braces would make a list with that one number in it.
StationList range(int from, int to)
{
    StationList list(static_cast<std::size_t>(to - from + 1));
    std::iota(list.begin(), list.end(), from);
    return list;
}

// Joins without sorting, so expected lists have to be put together in ascending order.
StationList operator+(StationList a, const StationList& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ListCase
{
    std::string text;
    // Which alternative is set decides the test: a list means the text must be read, a string
    // means it must be refused with exactly this message.
    std::variant<StationList, std::string> expected;
};

// The quotes make blanks and tabs at the ends visible in a failure.
void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class StationListText : public ::testing::TestWithParam<ListCase>
{
};

TEST_P(StationListText, IsReadOrRefusedWithWhatIsWrong)
{
    const ListCase& c = GetParam();
    const auto outcome = parseStationList(c.text);
    if (const auto* list = std::get_if<StationList>(&c.expected)) {
        // Checked before std::get, which throws on the wrong alternative. The message after it is
        // built on failure, when the other alternative is the one held.
        ASSERT_TRUE(std::holds_alternative<StationList>(outcome)) << std::get<std::string>(outcome);
        EXPECT_EQ(std::get<StationList>(outcome), *list);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome))
            << stationListText(std::get<StationList>(outcome));
        EXPECT_EQ(std::get<std::string>(outcome), std::get<std::string>(c.expected));
    }
}

const std::string noStation = "请输入要轮询的站号，如 1-8,12";

std::string notAStation(const std::string& item)
{
    return "“" + item + "”不是站号，应为如 5 的站号或如 1-8 的范围";
}

// Numbers are named without leading zeros, so 000 is reported as 0, while items that are no
// station are quoted as typed. In 4-9,1-5 the stations 1 to 3 are new and 4 is the first one met
// twice, so 4 is named.
INSTANTIATE_TEST_SUITE_P(
    Table, StationListText,
    ::testing::Values(
        // Lists as technicians type them.
        ListCase{"1-8,12", range(1, 8) + StationList{12}}, ListCase{"1,3,7", StationList{1, 3, 7}},
        ListCase{"1-8", range(1, 8)}, ListCase{"5", StationList{5}},
        ListCase{"1-247", range(1, 247)}, ListCase{"247", StationList{247}},
        ListCase{"5-5", StationList{5}},
        // Polled lowest first, whatever the order typed.
        ListCase{"7,3,1", StationList{1, 3, 7}}, ListCase{"12,1-3", StationList{1, 2, 3, 12}},
        // Blanks, leading zeros and empty items do no harm.
        ListCase{" 1 - 3 , 9 ", StationList{1, 2, 3, 9}}, ListCase{"007", StationList{7}},
        ListCase{"1,,3,", StationList{1, 3}}, ListCase{"\t2\t", StationList{2}},
        // What a Chinese input method types.
        ListCase{"１－８，１２", range(1, 8) + StationList{12}},
        ListCase{"1、3、5", StationList{1, 3, 5}}, ListCase{"1~3", StationList{1, 2, 3}},
        ListCase{"1～3", StationList{1, 2, 3}}, ListCase{"\u30003\u3000", StationList{3}},
        // Nothing to poll.
        ListCase{"", noStation}, ListCase{"   ", noStation}, ListCase{",,，", noStation},
        // Stations out of range, however long the number.
        ListCase{"0", "站号 0 超出范围，应为 1-247"},
        ListCase{"248", "站号 248 超出范围，应为 1-247"},
        ListCase{"1-248", "站号 248 超出范围，应为 1-247"},
        ListCase{"0-5", "站号 0 超出范围，应为 1-247"},
        ListCase{"99999999999999999999", "站号 99999999999999999999 超出范围，应为 1-247"},
        ListCase{"000", "站号 0 超出范围，应为 1-247"},
        // Backwards, named twice.
        ListCase{"8-1", "范围 8-1 的起点大于终点"}, ListCase{"3,3", "站号 3 重复"},
        ListCase{"1-5,3", "站号 3 重复"}, ListCase{"4-9,1-5", "站号 4 重复"},
        // Items that are no station, named as typed.
        ListCase{"a", notAStation("a")}, ListCase{"1,x2", notAStation("x2")},
        ListCase{"1-", notAStation("1-")}, ListCase{"-3", notAStation("-3")},
        ListCase{"1-2-3", notAStation("1-2-3")}, ListCase{"1 2", notAStation("1 2")},
        ListCase{"1.5", notAStation("1.5")}, ListCase{"1;2", notAStation("1;2")},
        ListCase{"+3", notAStation("+3")}, ListCase{"1，二", notAStation("二")},
        // The first fault in the text is the one named.
        ListCase{"300,8-1,x", "站号 300 超出范围，应为 1-247"},
        ListCase{"x,300", notAStation("x")}));

TEST(StationListText, ComesBackWithRunsOfThreeOrMoreAsRanges)
{
    EXPECT_EQ(stationListText(range(1, 8) + StationList{12}), "1-8,12");
    EXPECT_EQ(stationListText(StationList{1, 3, 7}), "1,3,7");
    // A run of two stays as two numbers; from three on it becomes a range, as 1-3 in the next
    // line.
    EXPECT_EQ(stationListText(StationList{1, 2, 5}), "1,2,5");
    EXPECT_EQ(stationListText(StationList{1, 2, 3, 5, 6, 7, 8, 247}), "1-3,5-8,247");
    EXPECT_EQ(stationListText(range(1, 247)), "1-247");
    EXPECT_EQ(stationListText(StationList{}), "");
}

TEST(StationListText, ReadsBackWhatItWrites)
{
    // The fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(27);
    for (int round = 0; round < 500; ++round) {
        StationList list;
        // A new density each round gives lists from nearly empty, with many single stations, to
        // nearly full, with long ranges.
        const unsigned density = random() % 100;
        for (int station = 1; station <= 247; ++station) {
            if (random() % 100 < density) {
                list.push_back(station);
            }
        }
        // An empty list is written as empty text, which parseStationList refuses, so it cannot
        // make the round trip.
        if (list.empty()) {
            continue;
        }
        const std::string text = stationListText(list);
        const auto back = parseStationList(text);
        ASSERT_TRUE(std::holds_alternative<StationList>(back)) << text;
        ASSERT_EQ(std::get<StationList>(back), list) << text;
    }
}

} // namespace

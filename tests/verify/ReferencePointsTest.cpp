/*
 * Checks the parser that turns an operator's text into reference points in tenths of a degree. It
 * returns a variant: a list of points for good input, or a message for the operator. One table
 * drives the accepted texts, another the refused ones, and a last test stands exactly on the limit
 * for the number of points.
 */
#include "verify/ReferencePoints.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using verify::parseReferencePoints;
using verify::Tenths;

struct Accepted
{
    const char* text;
    std::vector<Tenths> points;
};

TEST(ReferencePoints, ListsAndRangesInTurningOrder)
{
    // Points are whole tenths, so 112.5 is 1125. A range counts up from its start and stops before
    // passing its end: 0-350/100 gives 0, 100, 200 and 300, since 400 would be beyond 350.
    const Accepted cases[] = {
        {"0-330/30", {0, 300, 600, 900, 1200, 1500, 1800, 2100, 2400, 2700, 3000, 3300}},
        {"0,45,90,180", {0, 450, 900, 1800}},
        {"0-90/45,180", {0, 450, 900, 1800}},
        // A range whose end is below its start runs across north.
        {"300-60/30", {3000, 3300, 0, 300, 600}},
        {"90,180,270,0", {900, 1800, 2700, 0}},
        // The end need not fall on a step.
        {"0-350/100", {0, 1000, 2000, 3000}},
        {"30-30/10", {300}},
        {"0-337.5/112.5", {0, 1125, 2250, 3375}},
        {"22.50,359.9", {225, 3599}},
        {" 0 , 90 ", {0, 900}},
        // What a Chinese input method types: full-width digits, comma, point,
        // dash and slash, and the ideographic comma.
        {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x8C\xEF\xBC\x91\xEF\xBC\x98\xEF\xBC\x90",
         {1200, 1800}},
        {"0\xEF\xBC\x8D"
         "90\xEF\xBC\x8F"
         "45\xE3\x80\x81"
         "180\xEF\xBC\x8E"
         "5",
         {0, 450, 900, 1805}},
    };
    for (const Accepted& c : cases) {
        const auto parsed = parseReferencePoints(c.text);
        // The streamed std::get runs only when the assertion fails, when the variant does hold the
        // message; on a parsed list it would throw.
        ASSERT_TRUE(std::holds_alternative<std::vector<Tenths>>(parsed))
            << c.text << ": " << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<std::vector<Tenths>>(parsed), c.points) << c.text;
    }
}

struct Refused
{
    const char* text;
    const char* says;
};

TEST(ReferencePoints, RefusalsSayWhatIsWrong)
{
    // A list may pass north once, as 270,0,90 does, but 45 after 90 would need a second lap. The
    // limit counts the expanded points: 0-355/5 makes 72, and 357 is one more.
    const Refused cases[] = {
        {"", "请输入参考点"},
        {"   ", "请输入参考点"},
        {"0,,90", "空项"},
        {"0,90,", "空项"},
        {"0,90,45", "45 不应排在 90 之后"},
        {"270,0,90,45", "45 不应排在 90 之后"},
        {"0,90,90", "参考点 90 重复"},
        {"0,90,0", "参考点 0 重复"},
        {"0-330/30,0", "参考点 0 重复"},
        {"360", "“360”不是 0 至 359.9 之间的角度"},
        {"-30", "“-30”不是 0 至 359.9 之间的角度"},
        {"abc", "“abc”不是 0 至 359.9 之间的角度"},
        {"1e2", "不是 0 至 359.9 之间的角度"},
        {"30.", "不是 0 至 359.9 之间的角度"},
        {"22.25", "“22.25”最多一位小数"},
        {"0-330", "范围“0-330”缺少步长"},
        {"0-330/0", "步长不能为 0"},
        {"0-400/30", "不是 0 至 359.9 之间的角度"},
        {"30/10", "范围应写作 0-330/30"},
        {"0-359.9/0.1", "参考点最多 72 个，现有 3600 个"},
        {"0-355/5,357", "参考点最多 72 个，现有 73 个"},
        {"0,90\xE5\xBA\xA6", "无法识别的字符“度”"},
    };
    for (const Refused& c : cases) {
        const auto parsed = parseReferencePoints(c.text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
        // Only a part of the message has to match, so its wording around that part can change.
        EXPECT_NE(std::get<std::string>(parsed).find(c.says), std::string::npos)
            << c.text << " -> " << std::get<std::string>(parsed);
    }
}

TEST(ReferencePoints, TheMostThatCanBeAskedFor)
{
    const auto every5 = parseReferencePoints("0-355/5");
    ASSERT_TRUE(std::holds_alternative<std::vector<Tenths>>(every5));
    EXPECT_EQ(std::get<std::vector<Tenths>>(every5).size(), verify::kMostPoints);
}

} // namespace

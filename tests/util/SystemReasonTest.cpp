/*
 * Checks how util::systemReason puts errno numbers into words: listed ones must give an exact
 * Chinese phrase, and one without a phrase must fall back to its number plus further text.
 */
#include "util/SystemReason.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct ReasonCase
{
    int number;
    const char* words;
};

TEST(SystemReason, TheCommonFailuresInTheWindowsLanguage)
{
    for (const ReasonCase& c :
         {ReasonCase{ENOSPC, "磁盘已满"}, ReasonCase{EROFS, "文件系统只读"},
          ReasonCase{EACCES, "没有权限"}, ReasonCase{EBUSY, "设备或资源正被占用"},
          ReasonCase{EAGAIN, "资源暂时不可用"}, ReasonCase{ECONNREFUSED, "连接被拒绝"}}) {
        EXPECT_EQ(util::systemReason(c.number), c.words) << c.number;
    }
}

TEST(SystemReason, ANumberWithoutWordsKeepsTheNumberAndTheSystemsText)
{
    const std::string reason = util::systemReason(EXDEV);
    EXPECT_TRUE(reason.starts_with("系统错误 " + std::to_string(EXDEV) + "（")) << reason;
    // Sizes are in bytes; on Linux EXDEV is 18, so more than two bytes beyond the frame means text
    // follows the number.
    EXPECT_GT(reason.size(), std::string("系统错误 （）").size() + 2);
}

} // namespace

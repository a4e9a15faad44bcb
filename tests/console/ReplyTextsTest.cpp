/*
 * Checks, from tables of cases, the text a decoded register is shown as, whether that register
 * counts, and the sentence that explains a refused reply.
 */
#include "console/ReplyTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace console;

using rtu::ReplyFault;

TEST(ReplyTexts, RegistersFollowTheWindowsRules)
{
    // Register 0 is shown in tenths, so 1800 reads 180.0, and does not count. The others are shown
    // as whole numbers, but 65535 in register 1 becomes 0 and does not count, while a real 0 there
    // does.
    const struct
    {
        int index;
        int value;
        const char* text;
        bool counts;
    } cases[] = {
        {0, 1800, "180.0", false},   {0, 5, "0.5", false},  {0, 0, "0.0", false},
        {0, 65535, "6553.5", false}, {1, 100, "100", true}, {1, 65535, "0", false},
        {1, 0, "0", true},           {2, 5, "5", true},     {23, 65534, "65534", true},
    };
    for (const auto& c : cases) {
        const rtu::DecodedReply::Register reg{c.index, c.value};
        EXPECT_EQ(registerText(reg), QString::fromLatin1(c.text)) << c.index << " " << c.value;
        EXPECT_EQ(registerCounts(reg), c.counts) << c.index << " " << c.value;
    }
}

TEST(ReplyTexts, RefusalsSayWhatDidNotMatch)
{
    // The fields are the fault, the expected value, the received one and, for NotEcho, a position
    // counted from zero: 3 is told as the fourth byte. An empty verdict gives an empty text.
    const struct
    {
        rtu::ReplyVerdict verdict;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{ReplyFault::Station, 1, 2}, "应答站号 2 与请求站号 1 不符"},
        {{ReplyFault::Function, 3, 4}, "应答功能码 4 与请求功能码 3 不符"},
        {{ReplyFault::ByteCount, 2, 4}, "应答字节数 4 与请求应答的字节数 2 不符"},
        {{ReplyFault::Short, 7, 4}, "应答只收到 4 个字节，应为 7 个"},
        // Both CRCs as their bytes on the wire, low-order byte first.
        {{ReplyFault::Crc, 0x723E, 0xB2FF}, "应答校验码 FF B2 与计算值 3E 72 不符"},
        {{ReplyFault::NotEcho, 0x00, 0x05, 3}, "应答第 4 个字节 05 与所发地址修改命令的 00 不符"},
        {{ReplyFault::AlreadyTaken, 0, 6}, "本次请求的应答已处理，之后收到的字节不予解码"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusalText(c.verdict), QString::fromUtf8(c.text));
    }
}

} // namespace

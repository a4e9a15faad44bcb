#include "link/HexText.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HexText, FormatHexIsAlwaysTwoUpperCaseDigits)
{
    const std::pair<int, const char*> cases[] = {{0, "00"},  {9, "09"},   {10, "0A"}, {15, "0F"},
                                                 {16, "10"}, {171, "AB"}, {255, "FF"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(rtu::FormatHex(static_cast<std::uint8_t>(value)), text) << value;
    }
}

TEST(HexText, RequestTextEndsEachByteWithABlank)
{
    const std::vector<std::uint8_t> frame = {0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x39};
    const std::string text = rtu::requestText(frame);
    EXPECT_EQ(text, "02 03 00 00 00 01 84 39 ");
    EXPECT_EQ(text.size(), 24U);
}

TEST(HexText, ReplyTextStartsEachByteWithABlank)
{
    const std::vector<std::uint8_t> reply = {0x02, 0x03, 0x02, 0x07, 0x08, 0xFF, 0xB2};
    EXPECT_EQ(rtu::replyText(reply), " 02 03 02 07 08 FF B2");
    EXPECT_EQ(rtu::replyText(reply).size(), 3 * reply.size());
    EXPECT_EQ(rtu::replyText({}), "");
}

} // namespace

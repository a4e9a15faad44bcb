#include "link/HexText.h"

#include <gtest/gtest.h>

#include <optional>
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

// Read back, both texts give the bytes they were made of; anything that is
// not bytes of hex digits between blanks gives nothing.
TEST(HexText, BytesOfTextReadsBothTextsBackAndRefusesTheRest)
{
    const std::vector<std::uint8_t> frame = {0x02, 0x03, 0x00, 0x0A, 0xFF, 0xB2};
    EXPECT_EQ(rtu::bytesOfText(rtu::requestText(frame)), frame);
    EXPECT_EQ(rtu::bytesOfText(rtu::replyText(frame)), frame);

    using Bytes = std::vector<std::uint8_t>;
    const std::pair<const char*, std::optional<Bytes>> cases[] = {
        {"", Bytes{}},
        {"   ", Bytes{}},
        {"a 0b\tFf", Bytes{0x0A, 0x0B, 0xFF}},
        {"  01  03 ", Bytes{0x01, 0x03}},
        {"100", std::nullopt},  // three digits are no byte
        {"0x01", std::nullopt}, // nor is C's prefix
        {"01 G3", std::nullopt},
        {"01,03", std::nullopt},
        {"０１", std::nullopt}, // full-width digits are not hex text
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(rtu::bytesOfText(text), bytes) << text;
    }
}

} // namespace

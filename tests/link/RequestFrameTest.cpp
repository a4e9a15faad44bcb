/*
 * Builds one frame with each request builder and compares its text with literal bytes, so a
 * swapped field or CRC byte shows up.
 */
#include "link/RequestFrame.h"

#include "link/HexText.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestFrame, BuildersPutEachFieldInItsByte)
{
    // 1000 must come out as 03 E8, high byte first; the text keeps a space after the last byte
    // too.
    const std::pair<rtu::RequestFrame, const char*> cases[] = {
        {rtu::queryFrame(1, 3, 0, 1), "01 03 00 00 00 01 84 0A "},
        {rtu::queryFrame(2, 3, 0, 1), "02 03 00 00 00 01 84 39 "},
        {rtu::parameterReadFrame(2, 3, 5), "02 03 00 05 00 01 94 38 "},
        {rtu::parameterWriteFrame(2, 4, 1000), "02 06 0A 05 03 E8 9A 9E "},
        {rtu::addressReadFrame(), "FA 25 02 00 00 01 99 FE "},
        {rtu::addressChangeFrame(1, 2), "01 06 0B 00 00 02 0A 2F "},
    };
    for (const auto& [frame, text] : cases) {
        EXPECT_EQ(rtu::requestText(frame), text);
    }
}

} // namespace

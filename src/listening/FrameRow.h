#pragma once

#include "listening/HeardFrame.h"

#include <cstdint>
#include <string>

namespace listening {

// A heard frame as the operator reads it, one row of the monitor's table or
// one line of the command line's output. Its time is the caller's: the
// frame's startNs and endNs.
struct FrameRow
{
    std::string side;    // 请求, 应答, or 未知
    std::string hex;     // "01 03 00 00 00 01 84 0A"
    std::string meaning; // what it says, as the line monitor words it
    std::string crc; // 正确, 错误（应为 84 0A）, 过短; for an unknown frame 正确 or empty
    // A reply's time since its request, "12.34" (milliseconds); 无应答 for a
    // request marked unanswered; else empty.
    std::string replyMs;
};

FrameRow frameRow(const HeardFrame& frame);

// Milliseconds with two decimals, whatever the locale: "12.34".
std::string millisecondsText(std::int64_t ns);

} // namespace listening

#pragma once

#include "link/FrameEnd.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace rtu {

enum class CrcStatus
{
    Correct,
    Wrong,
    TooShort, // fewer bytes than a frame of its kind has
};

struct CrcVerdict
{
    CrcStatus status = CrcStatus::TooShort;
    // The CRC the checked bytes should have ended with; set when Wrong.
    std::uint16_t expected = 0;
    // "正确", "错误（应为 84 0A）" (bytes in the order they go on the line),
    // "过短".
    std::string text;
};

struct FrameMeaning
{
    std::string words; // what the frame says, in the window's language
    CrcVerdict crc;
};

// Describes one frame in words. For a reply, `request` is the request it
// answers when known: a read reply's registers are then numbered from the
// request's start register, and register 0 is also given as the direction in
// degrees. Numbers never depend on the locale.
FrameMeaning describeFrame(Direction direction, std::span<const std::uint8_t> frame,
                           std::span<const std::uint8_t> request = {});

// The standard name of an exception code, "非法功能" for 01; empty when the
// code has none.
std::string exceptionName(std::uint8_t code);

} // namespace rtu

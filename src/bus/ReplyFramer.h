#pragma once

#include "link/FrameEnd.h"
#include "link/ReplyDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace bus {

// How the bytes at the start of the receive buffer divide, for the request
// in flight: where its reply ends, by the rule of link/FrameEnd.h, and what
// the reply is.
struct Cut
{
    enum class Kind
    {
        Incomplete, // wait for more bytes, or for the line to fall silent
        Reply,      // the reply expected, its CRC checked
        Exception,  // the station's exception reply, its CRC checked
        Stray,      // a frame with a good CRC that is not the reply: another station's
        Damaged,    // bytes that make no good reply: bad CRC, cut short, wrong size, noise
    };

    Kind kind = Kind::Incomplete;
    std::size_t length = 0; // bytes the piece spans from the start of the buffer
    // Damaged: why, in the decoder's terms (Crc, Short, ByteCount); None
    // for bytes that never began a reply.
    rtu::ReplyVerdict refused{};
};

// While bytes keep arriving: a frame is cut as soon as its length is in and
// its CRC checks. A reply whose byte count is not the one the request asks
// for is damaged, CRC or not: its registers are not the ones asked for.
// Everything else waits for silence, a bad CRC included, since its length
// may have been read from noise and more of the reply may be on its way.
Cut cutArriving(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> held);

// After the silence that ends a frame everything held is one frame.
Cut cutAtSilence(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> held);

} // namespace bus

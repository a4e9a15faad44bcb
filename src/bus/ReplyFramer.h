#pragma once

#include "link/RequestFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bus {

// The reply a request waits for: who sends it, with which function code, and
// how long it is when the request succeeds.
struct Expectation
{
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::size_t length = 0;
};

// What a request's reply looks like. Reads answer 5 + 2 × count bytes, a
// single write is echoed whole (8 bytes) and the address query comes back
// from the query address in 6 bytes.
Expectation expectationFor(const rtu::RequestFrame& request);

// How the bytes at the start of the receive buffer divide.
struct Cut
{
    enum class Kind
    {
        Incomplete, // wait for more bytes, or for the line to fall silent
        Reply,      // the reply expected, its CRC checked
        Exception,  // the station's exception reply, its CRC checked
        Stray,      // a frame with a good CRC that is not the reply: another station's
        Damaged,    // bytes that make no good frame: bad CRC, cut short, noise
    };

    Kind kind = Kind::Incomplete;
    std::size_t length = 0; // bytes the piece spans from the start of the buffer
};

// While bytes keep arriving: a frame is cut as soon as its content says it
// is complete and its CRC checks. Everything else waits for silence.
Cut cutArriving(const Expectation& expected, std::span<const std::uint8_t> held);

// After 3.5 character times of silence everything held is one frame.
Cut cutAtSilence(const Expectation& expected, std::span<const std::uint8_t> held);

// Whether the bytes held are the start of a frame whose length is known (or
// will be, from its next bytes) and not yet reached: a USB adapter may pause
// inside such a frame for longer than 3.5 character times.
bool awaitingRest(const Expectation& expected, std::span<const std::uint8_t> held);

} // namespace bus

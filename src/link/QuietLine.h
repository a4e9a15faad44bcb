#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace rtu {

// What the receiving side knows about the line when a request falls due.
struct LineActivity
{
    std::chrono::steady_clock::time_point lastByteAt{}; // last byte received
    std::chrono::steady_clock::time_point lastSentAt{}; // last request handed to the line
    int buffered = 0;                                   // bytes of the awaited reply in the buffer
    int awaited = 0;         // bytes the receive event waits for; 0: nothing awaited
    bool replyTaken = false; // the reply to the last request has been handled
    int baud = 0;
    bool replyWaiting = false; // a reply is in and its receive event not yet handled
};

// On a two-wire line a request sent while the sensor is still answering
// collides with the answer and spoils both. A reply is still arriving when
// bytes came in during the last 3.5 character times and fewer than awaited
// are in. Before its first byte, the line is busy until the request itself
// has been on the wire and 3.5 character times have passed, the soonest a
// reply can start. A reply that is all in but not yet handled is waited for
// too, or the request would discard it. Returns the moment to look again,
// or nothing when a request may go out at `now`.
std::optional<std::chrono::steady_clock::time_point>
quietAt(const LineActivity& line, std::chrono::steady_clock::time_point now);

// How long to hold a request back at most: one more poll interval (0 when
// not polling) and the time the awaited exchange takes on the wire, so a
// long reply that had just begun is not cut off.
std::chrono::nanoseconds longestHold(const LineActivity& line, std::chrono::milliseconds interval);

// A measurement query of `registers` registers: the 8-byte request and its
// reply of 2 x registers + 5 bytes on the wire, in nanoseconds.
std::int64_t exchangeWireTimeNs(int registers, int baud);

// The shortest poll interval, in whole milliseconds, that holds that
// exchange at `baud`.
int shortestPollIntervalMs(int registers, int baud);

} // namespace rtu

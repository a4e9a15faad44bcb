#pragma once

#include "listening/HeardFrame.h"

#include <cstdint>
#include <span>

// How a frame heard on a line the tool only listens to is told a request or
// a reply. Both are told by their content first: a request is a frame of the
// length a request of its function has (8 bytes, 9 plus the byte count for
// the multiple writes), a reply one of the length a reply of its function
// has (5 plus the byte count for reads, 8 for writes, 5 for an exception, 6
// for the address query's FA 25 01). Where both fit, the order decides: a
// frame is the reply to the request the line waits on when it comes from
// that station, with that function or its exception, and is the reply that
// request asks for (the byte count of the registers or coils asked for; for
// a write, its echo: the same station, function, register and value).
//
// The two forms coincide in these cases, told so:
// - A single write (05, 06) and its echo are the same eight bytes: the first
//   such frame after the write is its echo, a second one a new request. A
//   master that repeats a write nobody answered shows as the write, its
//   "echo", then a request; the repeat's own echo then answers that one.
// - A read reply of 3 bytes' count (coils or inputs, 17 to 24 asked for) is
//   eight bytes, as a read request is: the reply when it answers the request
//   the line waits on with that byte count, else a request.
// - A read reply from the awaited station and function whose byte count is
//   not the one asked for still answers it, unless it is also the form of a
//   request, which it then is.
// Frames of neither form (noise, a function of no known length) are Unknown
// and answer nothing.
namespace listening {

// Whether a reply is due to `request`: to every request but a broadcast.
bool awaitsReply(std::span<const std::uint8_t> request);

// Whether `head`, the first bytes of a frame, begins the reply `request`
// asks for, as far as its bytes go (see above).
bool beginsReplyTo(std::span<const std::uint8_t> head, std::span<const std::uint8_t> request);

struct Telling
{
    Side side = Side::Unknown;
    bool answersAwaited = false;
};

// `awaited` is the request the line waits on for its reply; empty when none.
Telling tell(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> awaited);

} // namespace listening

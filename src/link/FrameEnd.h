#pragma once

#include "link/RequestFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Where a Modbus RTU frame ends, for everyone who cuts received bytes into
// frames: the request core waiting for its reply, the line monitor's framer,
// and the window's display of a reply cut short. A frame ends at the length
// its request or its first bytes give; a frame of no known length ends when
// the line has been silent for 3.5 character times; a frame still short of the
// length it announces waits longer, since a USB adapter may hold its last
// bytes back; and no frame grows beyond 256 bytes. Times are steady-clock
// nanoseconds as the caller counts them.
namespace rtu {

// The longest RTU frame: a frame still growing is cut here.
inline constexpr std::size_t kMaxFrame = 256;
// USB adapters hold received bytes back for up to 16 ms (their latency
// timer), so a frame short of the length it announces gets this much silence
// before it counts as cut short.
inline constexpr std::int64_t kAdapterHoldNs = 20'000'000;

// Which way a frame travelled, seen from the tool: requests go to the
// sensor, replies come back.
enum class Direction
{
    Request,
    Reply,
};

// The length a frame must have, from its first bytes: a request is 8 bytes
// (9 plus its byte count for the multiple writes), a read reply 5 plus its
// byte count, a write's echo 8, an exception 5, the address reply
// FA 25 01 addr CRC 6. Empty while too few bytes are known to tell, or for a
// function whose frames have no length of their own.
std::optional<std::size_t> frameLength(Direction direction, std::span<const std::uint8_t> bytes);

// Whether the bytes are the start of a frame of a kind with a length that
// its next bytes will tell (a read reply without its byte count, a multiple
// write without its own, or only the station so far).
bool lengthStillToCome(Direction direction, std::span<const std::uint8_t> bytes);

// Whether `held`, the start of one frame, is still short of the length it
// announces or will announce: such a frame may be waiting behind an adapter.
bool lengthPending(Direction direction, std::span<const std::uint8_t> held);

// The reply a request waits for: who sends it, with which function code, and
// how long it is when the request succeeds (0 for a function whose reply
// length the request does not give). Reads are answered with 5 + 2 × count
// bytes, a single write is echoed whole (8 bytes) and the address query is
// answered from the query address in 6.
struct ExpectedReply
{
    std::uint8_t station = 0;
    std::uint8_t function = 0;
    std::size_t length = 0;
};

ExpectedReply expectedReply(const RequestFrame& request);

// The times a line's frames are cut by.
struct FrameTiming
{
    std::int64_t characterNs = 0;
    std::int64_t gapNs = 0;  // 3.5 characters, 1.75 ms above 19200 baud
    std::int64_t holdNs = 0; // for a frame whose length is pending
};

// From the rate of the serial line the bytes cross, a gateway's included;
// 0 is a line that hands over whole frames and has no silence of its own.
FrameTiming frameTiming(int baud);

// When a frame whose last byte was read at `lastReadNs` has surely ended in
// silence, nothing more having come: a character that began just before a
// look may still be on its way, so the silence counts from one character
// time after the read.
std::int64_t silenceEndNs(const FrameTiming& timing, bool lengthPending, std::int64_t lastReadNs);

// Whether `count` bytes read at `readNs` came after that silence, so that
// they begin a new frame: the first of them began `count` character times
// before they were read.
bool cameAfterSilence(const FrameTiming& timing, bool lengthPending, std::int64_t lastReadNs,
                      std::size_t count, std::int64_t readNs);

// A reply that stops short: `expected` bytes were awaited, `held` are in,
// the last of them read `quietNs` ago. It is cut short once the silence has
// ended it with fewer bytes than expected; until then `lookAgainInNs` says
// when the silence can have ended it. Nothing is cut short, and there is
// nothing to look for, while no byte or every byte is in.
struct ShortReply
{
    bool cutShort = false;
    std::optional<std::int64_t> lookAgainInNs;
};

ShortReply shortReply(const FrameTiming& timing, std::size_t expected,
                      std::span<const std::uint8_t> held, std::int64_t quietNs);

} // namespace rtu

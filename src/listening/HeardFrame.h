#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace listening {

// Which side of a conversation the tool only listens to a frame came from,
// as its content and its place in the conversation tell.
enum class Side : std::uint8_t
{
    Request, // from the master
    Reply,   // from a station
    Unknown, // neither: noise, a frame cut wrong, a function of no known form
};

// One frame heard on a line where the tool sends nothing. Times are
// steady-clock nanoseconds as the caller counts them; a read of several bytes
// is taken to end with its last byte and the bytes before it to have come one
// character time apart, so a frame that ends inside a read gets the time its
// last byte came, not the read's.
struct HeardFrame
{
    enum class Cut : std::uint8_t
    {
        Length,  // at the length its first bytes give (CRC correct, or nothing else fitted)
        Silence, // the line fell silent
        Limit,   // 256 bytes, the longest RTU frame
        Flushed, // closed by the caller
    };
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    std::uint64_t seq = 0; // counts every frame heard, from 0
    Side side = Side::Unknown;
    Cut cut = Cut::Length;
    bool crcCorrect = false;
    // A request to a station (not the broadcast), so a reply is due.
    bool awaitsReply = false;
    // Set on a request once the next request followed with no reply to it
    // between; only where the frame is handed over settled (SettledFrames).
    bool unanswered = false;
    std::vector<std::uint8_t> bytes;
    std::int64_t startNs = 0; // its first byte
    std::int64_t endNs = 0;   // its last byte
    // A reply to a request heard before it: that request's sequence number and
    // bytes, and the time from the request's last byte to the reply's.
    std::uint64_t answers = kNone;
    std::vector<std::uint8_t> request;
    std::int64_t replyNs = -1;
    // A request: the request before it that it left without a reply.
    std::uint64_t leftUnanswered = kNone;
};

} // namespace listening

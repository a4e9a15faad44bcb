#pragma once

#include "link/ReplyKind.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rtu {

// Why received bytes were not taken as the reply to the request in flight.
enum class ReplyFault
{
    None,
    Short,        // fewer bytes than the reply needs: expected and received counts
    Crc,          // the CRC of the bytes (expected) and the CRC the frame carries (received)
    Station,      // the request's station (expected) and the reply's (received)
    Function,     // the request's function code and the reply's
    ByteCount,    // the byte count the request asks for (2 x registers) and the reply's
    NotEcho,      // an address change answered by something other than its echo: the
                  // byte at `position`, as sent (expected) and as received
    AlreadyTaken, // this request's reply was handled already; later bytes decode into nothing
};

struct ReplyVerdict
{
    ReplyFault fault = ReplyFault::None;
    int expected = 0;
    int received = 0;
    int position = 0; // NotEcho: index of the first byte that differs

    bool operator==(const ReplyVerdict&) const = default;
};

// What one received reply carries, as numbers, and whether it was taken as
// the answer to the request. What to show of it, and where, is the caller's.
struct DecodedReply
{
    struct Register
    {
        int index; // the register's place in the reply, 0 for the first
        int value; // 0 to 65535, high byte first on the wire

        bool operator==(const Register&) const = default;
    };

    std::vector<Register> registers;   // a measurement's registers, in order
    std::optional<int> parameterValue; // the one register of a parameter read
    std::optional<int> address;        // from the address reply, or the echo of a change
    ReplyVerdict refused;              // fault None when the bytes were taken

    bool taken() const { return refused.fault == ReplyFault::None; }
};

// Decodes the bytes of one receive event. `replyLen` is the length the last
// request waits for; `lastRequest` is the frame it sent. A measurement or a
// parameter value is taken only from a complete reply whose CRC checks and
// whose station, function code and byte count answer that request; an
// address only from a checked address reply or the echo of the change sent.
// `replyTaken` says the receive handler has already handled a reply since
// that request: whatever comes then is decoded into nothing. Only the bytes
// received are ever read.
DecodedReply decodeReply(ReplyKind kind, int replyLen, std::span<const std::uint8_t> received,
                         std::span<const std::uint8_t> lastRequest, bool replyTaken = false);

// The checks decodeReply makes of the reply to a register read, and nothing
// built: for a path that takes a reply every poll and allocates nothing for
// it. `replyLen` is 5 + 2 x the registers asked for. Once it passes, register
// i is replyRegister(received, i).
ReplyVerdict checkReadReply(int replyLen, std::span<const std::uint8_t> received,
                            std::span<const std::uint8_t> request);

// High byte first on the wire, from byte 3.
inline int replyRegister(std::span<const std::uint8_t> reply, std::size_t index)
{
    return reply[3 + 2 * index] << 8 | reply[4 + 2 * index];
}

} // namespace rtu

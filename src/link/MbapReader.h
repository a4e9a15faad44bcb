#pragma once

#include "link/MbapFrame.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace mbap {

// Cuts a Modbus TCP stream into ADUs by their length fields, from bytes in
// pieces of any size: a header split over two reads, several frames in one.
// It holds at most one ADU (260 bytes) and never looks past the bytes it is
// given, so 64 KiB of garbage costs no more memory than one frame.
//
// A TCP stream loses no bytes, and has no silence to find the next frame by:
// once a length field says what no Modbus frame can (less than the unit id
// and a function code, or more than 254), the two ends no longer agree where
// frames begin and nothing after it can be trusted. The reader then says so
// and stays broken until reset(); the caller closes the connection and opens
// a new one. A peer that sends half a frame and then nothing leaves the
// reader holding it (held() not empty): when the request it awaits times out
// with bytes held, the stream is out of step too, and the caller should
// reconnect as well.
//
// Use: while bytes are left, call read() with them, drop the `used` bytes and
// act on the status:
//
//   for (auto rest = chunk; !rest.empty();) {
//       const auto step = reader.read(rest, adu);
//       rest = rest.subspan(step.used);
//       if (step.status == AduReader::Status::Broken) { close and reconnect; break; }
//       if (step.status == AduReader::Status::Frame) { match it, hand it on }
//   }
class AduReader
{
public:
    enum class Status
    {
        NeedMore, // every byte given was taken; the frame is not whole yet
        Frame,    // a whole Modbus frame (protocol id 0) is in `out`
        // A whole frame of another protocol: its length still frames the
        // stream, but it is no Modbus answer and is to be discarded (it is in
        // `out`, to be shown).
        Foreign,
        Broken, // a length field no Modbus frame has: see why()
    };

    struct Step
    {
        Status status = Status::NeedMore;
        std::size_t used = 0; // bytes taken from the front of those given
    };

    // Takes bytes from the front of `bytes` up to the end of the frame they
    // complete, or all of them. `out` is written only for Frame and Foreign,
    // reusing its PDU's storage. Once broken, takes nothing.
    Step read(std::span<const std::uint8_t> bytes, Adu& out);

    // The bytes of the frame begun but not yet whole; once broken, the
    // header that broke the stream.
    std::span<const std::uint8_t> held() const { return std::span(m_bytes).first(m_held); }
    bool broken() const { return m_broken; }
    // Why the stream is broken, in the window's language; empty while it is not.
    std::string why() const;
    // A new connection: forgets everything held.
    void reset();

private:
    std::array<std::uint8_t, kMaxAdu> m_bytes{};
    std::size_t m_held = 0;
    bool m_broken = false;
};

} // namespace mbap

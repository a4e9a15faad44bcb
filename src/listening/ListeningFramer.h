#pragma once

#include "link/FrameEnd.h"
#include "listening/HeardFrame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace listening {

// Cuts every byte heard on a line where the tool sends nothing into frames,
// and tells each a request or a reply (Telling.h). The frames end by the rule
// of FrameEnd.h, for both sides at once: the 3.5-character silence, the 20 ms
// hold for a frame short of a length it announces, the 256-byte cap, and the
// length a frame's first bytes give. Those give two lengths, a request's and
// a reply's (a read request is 8 bytes, its reply 5 plus the byte count), so
// one of them is the frame's expected end: the reply's when the frame begins
// the reply to the request the line waits on, else the request's, else the
// reply's. A frame ends at its expected length when its CRC checks there. It
// ends at the other length only when its CRC checks there and not at the
// expected one, since a CRC that happens to check in the middle of a frame
// must not cut it. When its CRC checks at neither, it ends at the expected
// length with a wrong CRC, once it has reached both; the bytes after such a
// cut are cut only where a CRC checks, or by silence, until the line has been
// silent once, as the monitor's framer does.
//
// Bytes come with the moment they were read; a read of several bytes is taken
// to end with its last byte, the bytes before it one character time apart.
class ListeningFramer
{
public:
    static constexpr std::size_t kMaxFrame = rtu::kMaxFrame;

    explicit ListeningFramer(int baud);

    void setBaud(int baud);
    int baud() const { return m_baud; }

    // `bytes` were read at `atNs`. Frames this completes (and one the silence
    // before them closed) are appended to `out`, told, in the order heard.
    void push(std::span<const std::uint8_t> bytes, std::int64_t atNs, std::vector<HeardFrame>& out);
    // Time has passed with nothing new: closes the open frame when the line
    // has surely been silent long enough by `nowNs`.
    void poll(std::int64_t nowNs, std::vector<HeardFrame>& out);
    // Closes the open frame whatever its state.
    void flush(std::vector<HeardFrame>& out);
    // When poll() can next close the open frame; empty when none is open.
    std::optional<std::int64_t> deadlineNs() const;
    bool open() const { return !m_bytes.empty(); }

    // No reply after this answers a request heard before it (listening
    // paused, say); sequence numbers go on.
    void forgetAwaited() { m_awaited.reset(); }
    // The request the line waits on for its reply.
    std::optional<std::uint64_t> awaitedSeq() const;

private:
    struct Check
    {
        std::size_t length = 0;
        bool correct = false;
    };
    struct Awaited
    {
        std::uint64_t seq = 0;
        std::vector<std::uint8_t> bytes;
        std::int64_t endNs = 0;
    };

    void add(std::uint8_t byte, std::int64_t atNs, std::vector<HeardFrame>& out);
    // Where the open frame ends, now that it has reached `length`, one of the
    // lengths its first bytes give: empty while it goes on.
    std::optional<std::size_t> endAfterCheck(bool& inStepAfter) const;
    // Cuts the open frame's first `length` bytes as a frame; the bytes after
    // them begin the next.
    void cut(std::size_t length, HeardFrame::Cut how, bool inStepAfter,
             std::vector<HeardFrame>& out);
    void tell(HeardFrame& frame);
    bool lengthPending() const;

    int m_baud;
    rtu::FrameTiming m_timing;
    std::vector<std::uint8_t> m_bytes; // the open frame
    std::vector<std::int64_t> m_times; // when each of its bytes came
    std::vector<Check> m_checks;       // its lengths reached so far
    std::int64_t m_lastReadNs = 0;     // the read that brought its last byte
    std::int64_t m_lastByteNs = 0;     // the last byte heard, in any frame
    bool m_inStep = true;
    std::optional<Awaited> m_awaited;
    std::uint64_t m_nextSeq = 0;
};

} // namespace listening

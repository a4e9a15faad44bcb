#pragma once

#include "link/FrameEnd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rtu {

// One frame cut from the received bytes. Times are steady-clock nanoseconds
// as the caller gave them.
struct ReceivedFrame
{
    enum class Cut
    {
        Length,  // reached the length its first bytes give
        Silence, // the line fell silent
        Limit,   // reached 256 bytes, the longest RTU frame: cut there
        Flushed, // closed by the caller (a new request went out)
    };

    std::vector<std::uint8_t> bytes;
    std::int64_t firstNs = 0; // arrival of the first chunk
    std::int64_t lastNs = 0;  // arrival of the last chunk
    Cut cut = Cut::Length;
};

// Cuts received bytes into frames the way Modbus RTU does, by the rule of
// FrameEnd.h, with nothing known of the requests they answer: the line
// monitor's view.
//
// A frame whose length follows from its first bytes is cut at that length,
// however the bytes were spread in time; a frame of no length of its own is
// cut by the silence that ends it. A frame cut by length whose CRC fails
// means the cut may have been wrong (noise, a lost byte): the bytes after it
// are then cut by silence alone until the line has been silent once, which
// brings the framer back in step.
class RtuFramer
{
public:
    static constexpr std::size_t kMaxFrame = rtu::kMaxFrame;

    explicit RtuFramer(int baud, Direction direction = Direction::Reply);

    void setBaud(int baud);
    int baud() const { return m_baud; }

    // `bytes` were read at `atNs`. Frames this completes (and one that the
    // silence before them closed) are appended to `out`.
    void push(std::span<const std::uint8_t> bytes, std::int64_t atNs,
              std::vector<ReceivedFrame>& out);
    // Time has passed with nothing new: closes the open frame when the line
    // has surely been silent long enough by `nowNs`.
    void poll(std::int64_t nowNs, std::vector<ReceivedFrame>& out);
    // Closes the open frame whatever its state.
    void flush(std::vector<ReceivedFrame>& out);
    // When poll() can next close the open frame; empty when none is open.
    std::optional<std::int64_t> deadlineNs() const;
    bool open() const { return !m_frame.bytes.empty(); }

private:
    // Whether the open frame may still be waiting for bytes of a length it
    // announces: never once the framer is out of step.
    bool lengthPending() const;
    void close(ReceivedFrame::Cut cut, std::vector<ReceivedFrame>& out);

    int m_baud;
    Direction m_direction;
    FrameTiming m_timing;
    ReceivedFrame m_frame;
    std::optional<std::size_t> m_length; // of the open frame, once its bytes tell
    bool m_inStep = true;
};

} // namespace rtu

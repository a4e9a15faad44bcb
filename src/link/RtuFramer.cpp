#include "link/RtuFramer.h"

#include "link/Crc16.h"
#include "link/LineTiming.h"

#include <algorithm>

namespace rtu {

RtuFramer::RtuFramer(int baud, Direction direction, std::int64_t incompleteHoldNs)
    : m_baud(baud), m_direction(direction), m_holdNs(incompleteHoldNs),
      m_gapNs(interFrameGapNs(baud)), m_characterNs(characterTimeNs(baud))
{
}

void RtuFramer::setBaud(int baud)
{
    m_baud = baud;
    m_gapNs = interFrameGapNs(baud);
    m_characterNs = characterTimeNs(baud);
}

std::int64_t RtuFramer::silenceNeededNs() const
{
    // A frame in step that is not complete, or whose first bytes have not yet
    // told its length, may be waiting behind an adapter's latency timer.
    if (m_inStep && (!m_length || m_frame.bytes.size() < *m_length)) {
        return std::max(m_gapNs, m_holdNs);
    }
    return m_gapNs;
}

void RtuFramer::push(std::span<const std::uint8_t> bytes, std::int64_t atNs,
                     std::vector<ReceivedFrame>& out)
{
    if (bytes.empty()) {
        return;
    }
    if (open()) {
        // The chunk's bytes took their wire time to arrive before `atNs`;
        // the silence is what lies between them and the open frame's end.
        const std::int64_t firstByteEnd =
            atNs - static_cast<std::int64_t>(bytes.size() - 1) * m_characterNs;
        const std::int64_t silence = firstByteEnd - m_characterNs - m_frame.lastNs;
        if (silence >= silenceNeededNs()) {
            close(ReceivedFrame::Cut::Silence, out);
            m_inStep = true;
        }
    }
    for (std::uint8_t byte : bytes) {
        if (!open()) {
            m_frame.firstNs = atNs;
            m_length.reset();
        }
        m_frame.bytes.push_back(byte);
        m_frame.lastNs = atNs;
        if (m_inStep && !m_length) {
            m_length = frameLength(m_direction, m_frame.bytes);
            if (!m_length && m_frame.bytes.size() >= 3) {
                // A function whose frames have no length: silence decides.
                m_inStep = false;
            }
        }
        if (m_inStep && m_length && m_frame.bytes.size() >= std::min(*m_length, kMaxFrame)) {
            const bool whole = crcMatches(m_frame.bytes);
            close(m_frame.bytes.size() >= kMaxFrame && *m_length > kMaxFrame
                      ? ReceivedFrame::Cut::Limit
                      : ReceivedFrame::Cut::Length,
                  out);
            m_inStep = whole;
        } else if (m_frame.bytes.size() >= kMaxFrame) {
            close(ReceivedFrame::Cut::Limit, out);
            m_inStep = false;
        }
    }
}

void RtuFramer::poll(std::int64_t nowNs, std::vector<ReceivedFrame>& out)
{
    // A character that has begun but not yet ended is not read yet: the line
    // is surely silent only up to one character time before `nowNs`.
    if (open() && nowNs - m_characterNs - m_frame.lastNs >= silenceNeededNs()) {
        close(ReceivedFrame::Cut::Silence, out);
        m_inStep = true;
    }
}

void RtuFramer::flush(std::vector<ReceivedFrame>& out)
{
    if (open()) {
        close(ReceivedFrame::Cut::Flushed, out);
    }
    m_inStep = true;
}

std::optional<std::int64_t> RtuFramer::deadlineNs() const
{
    if (!open()) {
        return std::nullopt;
    }
    return m_frame.lastNs + m_characterNs + silenceNeededNs();
}

void RtuFramer::close(ReceivedFrame::Cut cut, std::vector<ReceivedFrame>& out)
{
    m_frame.cut = cut;
    out.push_back(std::move(m_frame));
    m_frame = ReceivedFrame{};
    m_length.reset();
}

} // namespace rtu

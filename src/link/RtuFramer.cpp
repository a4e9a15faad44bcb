#include "link/RtuFramer.h"

#include "link/Crc16.h"

#include <algorithm>

namespace rtu {

RtuFramer::RtuFramer(int baud, Direction direction)
    : m_baud(baud), m_direction(direction), m_timing(frameTiming(baud))
{
}

void RtuFramer::setBaud(int baud)
{
    m_baud = baud;
    m_timing = frameTiming(baud);
}

bool RtuFramer::lengthPending() const
{
    return m_inStep && rtu::lengthPending(m_direction, m_frame.bytes);
}

void RtuFramer::push(std::span<const std::uint8_t> bytes, std::int64_t atNs,
                     std::vector<ReceivedFrame>& out)
{
    if (bytes.empty()) {
        return;
    }
    if (open() && cameAfterSilence(m_timing, lengthPending(), m_frame.lastNs, bytes.size(), atNs)) {
        close(ReceivedFrame::Cut::Silence, out);
        m_inStep = true;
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
    if (open() && nowNs >= silenceEndNs(m_timing, lengthPending(), m_frame.lastNs)) {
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
    return silenceEndNs(m_timing, lengthPending(), m_frame.lastNs);
}

void RtuFramer::close(ReceivedFrame::Cut cut, std::vector<ReceivedFrame>& out)
{
    m_frame.cut = cut;
    out.push_back(std::move(m_frame));
    m_frame = ReceivedFrame{};
    m_length.reset();
}

} // namespace rtu

/*
 * Feeds bytes and clock ticks to the framer, then settles what it closed: each frame is counted
 * and queued until nothing more will be said of it.
 */
#include "listening/ListeningSession.h"

namespace listening {

void ListeningSession::received(std::span<const std::uint8_t> bytes, std::int64_t atNs)
{
    m_framer.push(bytes, atNs, m_heard);
    settle();
}

void ListeningSession::poll(std::int64_t nowNs)
{
    m_framer.poll(nowNs, m_heard);
    settle();
}

std::vector<HeardFrame> ListeningSession::finish()
{
    m_framer.flush(m_heard);
    settle();
    return m_settled.takeAll();
}

void ListeningSession::settle()
{
    for (HeardFrame& frame : m_heard) {
        // Counted first, because the move below gives the frame away.
        m_tally.add(frame);
        m_settled.add(std::move(frame));
    }
    m_heard.clear();
}

} // namespace listening

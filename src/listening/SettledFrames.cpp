/*
 * Queues frames in the order heard and releases them up to the one request still waiting for its
 * reply. Adding a frame may mark an earlier one, and moves or clears that wait.
 */
#include "listening/SettledFrames.h"

namespace listening {

void SettledFrames::add(HeardFrame frame)
{
    if (frame.leftUnanswered != HeardFrame::kNone) {
        for (HeardFrame& held : m_held) {
            if (held.seq == frame.leftUnanswered) {
                held.unanswered = true;
                break;
            }
        }
    }
    if (frame.side == Side::Request) {
        // A request that awaits no reply also ends the wait for the one before it.
        m_awaiting = frame.awaitsReply ? frame.seq : HeardFrame::kNone;
    } else if (frame.answers != HeardFrame::kNone && frame.answers == m_awaiting) {
        m_awaiting = HeardFrame::kNone;
    }
    m_held.push_back(std::move(frame));
}

std::vector<HeardFrame> SettledFrames::take()
{
    std::vector<HeardFrame> out;
    // The awaited request blocks everything behind it, which keeps the order.
    while (!m_held.empty() && m_held.front().seq != m_awaiting) {
        out.push_back(std::move(m_held.front()));
        m_held.pop_front();
    }
    return out;
}

std::vector<HeardFrame> SettledFrames::takeAll()
{
    std::vector<HeardFrame> out(std::make_move_iterator(m_held.begin()),
                                std::make_move_iterator(m_held.end()));
    m_held.clear();
    m_awaiting = HeardFrame::kNone;
    return out;
}

} // namespace listening

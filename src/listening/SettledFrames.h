#pragma once

#include "listening/HeardFrame.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace listening {

// Hands heard frames over once nothing more will be said of them, in the
// order heard, for outputs that write each frame once (a line of text, JSON or
// CSV): a request that awaits its reply is held, and every frame after it,
// until its reply comes (it is answered) or the next request follows (it is
// marked unanswered). A view that can change a row later (the monitor's
// table) takes frames as they are heard instead and marks the request that
// HeardFrame::leftUnanswered names.
class SettledFrames
{
public:
    void add(HeardFrame frame);
    // Frames settled since the last call, in order.
    std::vector<HeardFrame> take();
    // Listening ends: everything held is handed over as it is.
    std::vector<HeardFrame> takeAll();
    std::size_t held() const { return m_held.size(); }

private:
    std::deque<HeardFrame> m_held;
    std::uint64_t m_awaiting = HeardFrame::kNone;
};

} // namespace listening

#pragma once

#include "listening/HeardFrame.h"
#include "listening/ListeningFramer.h"
#include "listening/ListeningTally.h"
#include "listening/SettledFrames.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace listening {

// Listening from its start to its end, for an output that writes every frame
// once and a summary at the end (the command line's): the frames heard,
// handed over once settled, and their counts.
class ListeningSession
{
public:
    explicit ListeningSession(int baud) : m_framer(baud) {}

    // `bytes` were read at `atNs`.
    void received(std::span<const std::uint8_t> bytes, std::int64_t atNs);
    // Time has passed with nothing new.
    void poll(std::int64_t nowNs);
    // When poll() should next run; empty when no frame is open.
    std::optional<std::int64_t> deadlineNs() const { return m_framer.deadlineNs(); }

    // Frames settled since the last call, in the order heard.
    std::vector<HeardFrame> take() { return m_settled.take(); }
    // Listening ends: the open frame is closed and everything held handed
    // over.
    std::vector<HeardFrame> finish();

    TallyCounts counts() const { return m_tally.counts(); }

private:
    void settle();

    ListeningFramer m_framer;
    SettledFrames m_settled;
    ListeningTally m_tally;
    std::vector<HeardFrame> m_heard; // framer output, reused
};

} // namespace listening

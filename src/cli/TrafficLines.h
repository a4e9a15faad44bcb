#pragma once

#include "bus/RequestCore.h"
#include "cli/LateReplies.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace cli {

// -v: every frame on standard error as it goes over the line: when (from
// the start of the run), which way, the bytes, what they say and their CRC.
// A late reply is marked as one.
class TrafficLines
{
public:
    explicit TrafficLines(const LateReplies& late) : m_late(late) {}

    // After `late` has seen the same traffic.
    void show(const bus::Traffic& traffic);

private:
    const LateReplies& m_late;
    std::chrono::steady_clock::time_point m_begun = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> m_request;
};

} // namespace cli

#pragma once

#include "SimulatedSensor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What another master, played by the simulated sensor, and the sensor's
// replies to it put on the line, as the sensor's log tells it.
struct PlayedFrame
{
    std::vector<std::uint8_t> bytes;
    bool request = false;
    // The fault that spoilt its exchange: "no-reply", "request-crc",
    // "reply-crc", "exception"; empty for none.
    std::string fault;
};

inline std::vector<PlayedFrame> playedFrames(const std::vector<sim::Exchange>& log)
{
    std::vector<PlayedFrame> played;
    for (const sim::Exchange& entry : log) {
        if (entry.kind != sim::Exchange::Kind::Reply || !entry.note.starts_with("master")) {
            continue;
        }
        PlayedFrame frame{entry.bytes, entry.note.starts_with("master request"), {}};
        if (const auto colon = entry.note.rfind(": "); colon != std::string::npos) {
            frame.fault = entry.note.substr(colon + 2);
        }
        played.push_back(std::move(frame));
    }
    return played;
}

// Where the frames heard, in order, stand among those played: `first` is the
// played frame that heard frame `skipped` is, every heard frame after it
// being the played one in its place. A listener that began in the middle of
// a frame heard its end as a frame of its own, and may skip that one.
struct Placement
{
    std::size_t skipped = 0;
    std::size_t first = 0;
};

inline std::optional<Placement> placeAmong(const std::vector<std::vector<std::uint8_t>>& heard,
                                           const std::vector<PlayedFrame>& played)
{
    for (std::size_t skipped = 0; skipped <= 1 && skipped < heard.size(); ++skipped) {
        const std::size_t count = heard.size() - skipped;
        for (std::size_t first = 0; first + count <= played.size(); ++first) {
            bool same = true;
            for (std::size_t i = 0; same && i < count; ++i) {
                same = played[first + i].bytes == heard[skipped + i];
            }
            if (same) {
                return Placement{skipped, first};
            }
        }
    }
    return std::nullopt;
}

#pragma once

#include "link/LinkState.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rtu {

// What one received reply changes in the window. The decoder never touches
// the window; the window applies this.
struct DecodedReply
{
    struct Register
    {
        int index;        // value box txtValue(index); boxes beyond the window's are ignored
        std::string text; // what the box shows
    };

    std::string text;                          // the reply text for txtState
    std::vector<Register> registers;           // measurement registers, in order
    int extraEvents = 0;                       // counted on top of the event itself
    std::optional<std::string> parameterValue; // txtsetValue(ParamIndex)
    std::optional<std::string> address;        // txtSetID(0) and txtStationID
    bool green = false;                        // bring the green lamp forward
};

// Decodes the bytes of one receive event. `replyLen` is the length the last
// request waits for; `lastRequest` is the frame it sent (empty when none).
// Only the bytes received are ever read.
DecodedReply decodeReply(ReplyKind kind, int replyLen, std::span<const std::uint8_t> received,
                         std::span<const std::uint8_t> lastRequest);

} // namespace rtu

#pragma once

#include "link/ReplyKind.h"

#include <cstdint>

namespace console {

// What every handler of the window shares about the one exchange in flight.
// One request at a time: a new request replaces whatever the previous one was
// waiting for. The names are the window's own. The CRC bytes and the request's
// text, which the window's handlers once passed through here, are the frame's
// and the request box's alone.
struct LinkState
{
    std::int16_t CommNum = 0;                        // serial port number, 1 = COM1
    std::int16_t CommRate = 0;                       // baud rate
    rtu::ReplyKind ReplyKind = rtu::ReplyKind::None; // which reply the next receive event decodes
    std::int16_t ReplyLen = 0;                       // expected reply length in bytes
    bool CommReady = false;      // a port selection or a save has set the port up
    std::int32_t ErrCount = 0;   // events counted by the receive handler
    std::int16_t ParamIndex = 0; // parameter row of the last read
};

} // namespace console

#pragma once

#include <cstdint>
#include <string>

namespace rtu {

// Which request the next reply answers. The codes are the ones the window has
// always used; 4 was never assigned.
enum class ReplyKind : std::int16_t
{
    None = 0,
    Measurement = 1,
    ParameterRead = 2,
    ParameterWrite = 3,
    Address = 5,
};

// What every handler of the window shares about the one exchange in flight.
// One request at a time: a new request replaces whatever the previous one was
// waiting for.
struct LinkState
{
    std::int16_t CommNum = 0;  // serial port number, 1 = COM1
    std::int16_t CommRate = 0; // baud rate
    std::int32_t HiByte = 0;   // CRC byte sent first (the CRC's low-order byte)
    std::uint8_t LoByte = 0;   // CRC byte sent second (the CRC's high-order byte)
    std::string CmdText;       // hex text of the last request
    rtu::ReplyKind ReplyKind = rtu::ReplyKind::None; // which reply the next receive event decodes
    std::int16_t ReplyLen = 0;                       // expected reply length in bytes
    bool CommReady = false;      // a port selection or a save has set the port up
    std::int32_t ErrCount = 0;   // events counted by the receive handler
    std::int16_t ParamIndex = 0; // parameter row of the last read
};

} // namespace rtu

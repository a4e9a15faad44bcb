#pragma once

#include "bus/RequestCore.h"
#include "link/ReplyDecoder.h"
#include "readings/ReadingsLog.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cli {

// What became of one request for the registers from 0: `read`, `watch` and
// `scan` print it, count it and sum it the same way.
enum class Status
{
    Ok,         // a reply the link library takes, register 0 a direction
    OutOfRange, // a reply taken, register 0 3600 or more (0xFFFF: no measurement)
    Exception,  // the station answered with an exception
    BadCrc,     // a reply with a bad CRC or cut short
    BadReply,   // a reply whose CRC checks but which does not answer the request
    Timeout,    // nothing complete came within the time-out
    PortError,  // the port went away
};

// The status as JSON and CSV write it: "ok", "out_of_range", "exception",
// "bad_crc", "bad_reply", "timeout", "port_error".
std::string_view statusName(Status status);

struct Measurement
{
    Status status = Status::Timeout;
    // Ok and OutOfRange: register 0 (and 1, when read) from the station asked.
    readings::Reading reading;
    // BadCrc and BadReply: why the link library refused the reply.
    rtu::ReplyVerdict refused;
    // Ok and OutOfRange: the reply, its registers checked.
    std::span<const std::uint8_t> reply;

    bool answered() const { return status == Status::Ok || status == Status::OutOfRange; }
    int registerAt(std::size_t index) const { return rtu::replyRegister(reply, index); }
};

// Decodes a read of `registers` registers through the link library (CRC,
// station, function, byte count) and makes a reading of it by the readings
// library's rule. Builds nothing: a poll allocates nothing for it. `result`
// must outlive the measurement.
Measurement measure(const bus::Result& result, const rtu::RequestFrame& request, int registers);

// Why the link library refused a reply, in the window's words.
std::string refusalText(const rtu::ReplyVerdict& verdict);

} // namespace cli

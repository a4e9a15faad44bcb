#include "cli/Measurement.h"

#include "link/Crc16.h"
#include "link/HexText.h"

namespace cli {

namespace {

using bus::Outcome;

// A CRC as its two bytes on the wire, low-order byte first ("FF B2").
std::string crcBytes(int crc)
{
    return rtu::FormatHex(static_cast<std::uint8_t>(crc & 0xFF)) + " " +
           rtu::FormatHex(static_cast<std::uint8_t>(crc >> 8 & 0xFF));
}

// A refusal of a reply whose CRC checks is a reply to something else or of
// the wrong size; the rest is damage on the line.
Status statusOfRefusal(rtu::ReplyFault fault)
{
    switch (fault) {
    case rtu::ReplyFault::Station:
    case rtu::ReplyFault::Function:
    case rtu::ReplyFault::ByteCount:
        return Status::BadReply;
    default:
        return Status::BadCrc;
    }
}

} // namespace

std::string_view statusName(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::OutOfRange:
        return "out_of_range";
    case Status::Exception:
        return "exception";
    case Status::BadCrc:
        return "bad_crc";
    case Status::BadReply:
        return "bad_reply";
    case Status::Timeout:
        return "timeout";
    case Status::PortError:
        return "port_error";
    }
    return "?";
}

Measurement measure(const bus::Result& result, const rtu::RequestFrame& request, int registers)
{
    Measurement out;
    switch (result.outcome) {
    case Outcome::Exception:
        out.status = Status::Exception;
        return out;
    case Outcome::TimedOut:
        out.status = Status::Timeout;
        return out;
    case Outcome::PortFailed:
        out.status = Status::PortError;
        return out;
    case Outcome::Answered:
    case Outcome::Damaged:
        break;
    }
    // What the request core calls damaged is looked at too: a frame it
    // turned down for its size is told apart from one spoilt on the line.
    out.refused = rtu::checkReadReply(5 + 2 * registers, result.reply, request);
    const auto& reply = result.reply;
    const bool shortOrSpoilt =
        out.refused.fault == rtu::ReplyFault::Short || out.refused.fault == rtu::ReplyFault::Crc;
    if (shortOrSpoilt && reply.size() >= 5 && rtu::crcMatches(reply) && reply[0] == request[0] &&
        reply[1] == request[1]) {
        // Whole and intact at a length of its own: the station answered
        // with another count of bytes than asked for.
        out.refused = {rtu::ReplyFault::ByteCount, 2 * registers, reply[2]};
    }
    if (out.refused.fault != rtu::ReplyFault::None || result.outcome == Outcome::Damaged) {
        out.status = out.refused.fault == rtu::ReplyFault::None
                         ? Status::BadCrc
                         : statusOfRefusal(out.refused.fault);
        return out;
    }
    out.reply = result.reply;
    out.reading.station = request[0];
    out.reading.raw = static_cast<std::uint16_t>(out.registerAt(0));
    if (registers > 1) {
        out.reading.second = static_cast<std::uint16_t>(out.registerAt(1));
    }
    out.status = out.reading.inRange() ? Status::Ok : Status::OutOfRange;
    return out;
}

std::string refusalText(const rtu::ReplyVerdict& verdict)
{
    const std::string expected = std::to_string(verdict.expected);
    const std::string received = std::to_string(verdict.received);
    switch (verdict.fault) {
    case rtu::ReplyFault::None:
        return {};
    case rtu::ReplyFault::Short:
        return "应答只收到 " + received + " 个字节，应为 " + expected + " 个";
    case rtu::ReplyFault::Crc:
        return "应答校验码 " + crcBytes(verdict.received) + " 与计算值 " +
               crcBytes(verdict.expected) + " 不符";
    case rtu::ReplyFault::Station:
        return "应答站号 " + received + " 与请求站号 " + expected + " 不符";
    case rtu::ReplyFault::Function:
        return "应答功能码 " + received + " 与请求功能码 " + expected + " 不符";
    case rtu::ReplyFault::ByteCount:
        return "应答字节数 " + received + " 与请求应答的字节数 " + expected + " 不符";
    case rtu::ReplyFault::NotEcho:
        return "应答第 " + std::to_string(verdict.position + 1) + " 个字节 " +
               rtu::FormatHex(static_cast<std::uint8_t>(verdict.received)) + " 与所发命令的 " +
               rtu::FormatHex(static_cast<std::uint8_t>(verdict.expected)) + " 不符";
    case rtu::ReplyFault::AlreadyTaken:
        break;
    }
    return {};
}

} // namespace cli

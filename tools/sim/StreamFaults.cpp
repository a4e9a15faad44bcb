/*
 * Decides which faults a transport can show and spoils replies for a TCP stream. faultRefused() is
 * the check to make beforehand and gives an empty string when the fault fits. spoilStreamReply()
 * then changes a copy of the reply, leaving faults that are not about the stream or its header to
 * spoilReply().
 */
#include "StreamFaults.h"

#include "ReplyFaults.h"

#include "link/MbapFrame.h"

namespace sim {

namespace {

bool ofTheHeader(Fault fault)
{
    switch (fault) {
    case Fault::WrongTransaction:
    case Fault::WrongProtocol:
    case Fault::LengthZero:
    case Fault::LengthMax:
    case Fault::HalfHeader:
        return true;
    default:
        return false;
    }
}

// High byte first, as Modbus sends words: 0x0102 becomes 01 02. Both bytes must already exist.
void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

std::string faultRefused(Fault fault, std::optional<Framing> tcp)
{
    const std::string name(faultName(fault));
    if (!tcp) {
        if (fault == Fault::CloseMidReply || ofTheHeader(fault)) {
            return "the fault " + name + " happens on a TCP stream: serve with --tcp";
        }
        return {};
    }
    if (*tcp == Framing::Mbap && fault == Fault::BadCrc) {
        return "Modbus TCP carries no CRC: bad-crc needs --framing rtu";
    }
    if (*tcp == Framing::Rtu && ofTheHeader(fault)) {
        return "the fault " + name + " spoils the MBAP header: it needs --framing mbap";
    }
    return {};
}

StreamReply spoilStreamReply(Fault fault, std::span<const std::uint8_t> reply,
                             std::size_t noiseBytes, std::minstd_rand& random)
{
    StreamReply out{{reply.begin(), reply.end()}};
    // A reply too short for a header is returned unspoiled, which keeps the writes below within
    // its bytes.
    if (ofTheHeader(fault) && out.bytes.size() < mbap::kHeaderSize) {
        return out;
    }
    switch (fault) {
    case Fault::CloseMidReply:
        // Half rounds down: nine bytes become four, and the caller is told to close after them.
        out.bytes.resize(out.bytes.size() / 2);
        out.thenClose = true;
        break;
    case Fault::WrongTransaction:
        // The cast wraps the sum, so 0xFFFF becomes 0 and still differs from the request's number.
        putWord(out.bytes, 0, static_cast<std::uint16_t>((reply[0] << 8 | reply[1]) + 1));
        break;
    case Fault::WrongProtocol:
        putWord(out.bytes, 2, 1);
        break;
    case Fault::LengthZero:
        putWord(out.bytes, 4, 0);
        break;
    case Fault::LengthMax:
        putWord(out.bytes, 4, 0xFFFF);
        break;
    case Fault::HalfHeader:
        out.bytes.resize(mbap::kHeaderSize / 2);
        break;
    default:
        out.bytes = spoilReply(fault, reply, noiseBytes, random);
        break;
    }
    return out;
}

} // namespace sim

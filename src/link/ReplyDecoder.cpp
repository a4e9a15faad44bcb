#include "link/ReplyDecoder.h"

#include "link/Crc16.h"
#include "link/Protocol.h"

namespace rtu {

namespace {

// The sensor answers the address query with FA 25 01, its address and the CRC.
constexpr std::size_t kAddressReplyLen = 6;
constexpr std::size_t kEchoBody = 6;
constexpr std::size_t kEchoLen = 8;

ReplyVerdict refusal(ReplyFault fault, int expected, int received, int position = 0)
{
    return {fault, expected, received, position};
}

int carriedCrc(std::span<const std::uint8_t> frame)
{
    // Low-order byte first on the wire.
    return frame[frame.size() - 2] | frame[frame.size() - 1] << 8;
}

// The CRC over all but the last two bytes, and then the three header bytes
// (station, function code, byte count) against what the request asked for.
ReplyVerdict checkFrame(std::span<const std::uint8_t> frame, int station, int function,
                        int byteCount)
{
    const int computed = modbusCrc(frame.first(frame.size() - 2));
    if (computed != carriedCrc(frame)) {
        return refusal(ReplyFault::Crc, computed, carriedCrc(frame));
    }
    if (frame[0] != station) {
        return refusal(ReplyFault::Station, station, frame[0]);
    }
    if (frame[1] != function) {
        return refusal(ReplyFault::Function, function, frame[1]);
    }
    if (frame[2] != byteCount) {
        return refusal(ReplyFault::ByteCount, byteCount, frame[2]);
    }
    return {};
}

// A register read (kinds 1 and 2): the reply is `replyLen` bytes, station and
// function code as sent, and a byte count of 2 x the registers asked for.
ReplyVerdict checkRead(int replyLen, std::span<const std::uint8_t> received,
                       std::span<const std::uint8_t> request)
{
    if (replyLen < 5) {
        return refusal(ReplyFault::Short, 5, static_cast<int>(received.size()));
    }
    if (received.size() < static_cast<std::size_t>(replyLen)) {
        return refusal(ReplyFault::Short, replyLen, static_cast<int>(received.size()));
    }
    const auto frame = received.first(static_cast<std::size_t>(replyLen));
    if (request.size() < 6) {
        return refusal(ReplyFault::Station, -1, frame[0]);
    }
    return checkFrame(frame, request[0], request[1], replyLen - 5);
}

bool isAddressQuery(std::span<const std::uint8_t> request)
{
    return request.size() >= 2 && request[0] == kQueryStation && request[1] == kAddressQuery;
}

bool isAddressChange(std::span<const std::uint8_t> request)
{
    return request.size() >= kEchoLen && request[1] == kWriteSingle && request[2] == 0x0B &&
           request[3] == 0x00;
}

// The echo of the change: its first six bytes as sent, and its CRC as sent
// once all eight are in. The receive threshold of 6 may fire before the CRC
// has arrived.
ReplyVerdict checkEcho(std::span<const std::uint8_t> received,
                       std::span<const std::uint8_t> request)
{
    if (received.size() < kEchoBody) {
        return refusal(ReplyFault::Short, static_cast<int>(kEchoBody),
                       static_cast<int>(received.size()));
    }
    for (std::size_t i = 0; i < kEchoBody; ++i) {
        if (received[i] != request[i]) {
            return refusal(ReplyFault::NotEcho, request[i], received[i], static_cast<int>(i));
        }
    }
    if (received.size() >= kEchoLen) {
        const auto frame = received.first(kEchoLen);
        const int computed = modbusCrc(frame.first(kEchoBody));
        if (carriedCrc(frame) != computed) {
            return refusal(ReplyFault::Crc, computed, carriedCrc(frame));
        }
    }
    return {};
}

void decodeRegisters(int replyLen, std::span<const std::uint8_t> frame, DecodedReply& out)
{
    // Registers start at byte 3, high byte first.
    int k = 0;
    for (int i = 3; i <= replyLen - 3; i += 2, ++k) {
        const auto at = static_cast<std::size_t>(i);
        out.registers.push_back({k, 256 * frame[at] + frame[at + 1]});
    }
}

} // namespace

ReplyVerdict checkReadReply(int replyLen, std::span<const std::uint8_t> received,
                            std::span<const std::uint8_t> request)
{
    return checkRead(replyLen, received, request);
}

DecodedReply decodeReply(ReplyKind kind, int replyLen, std::span<const std::uint8_t> received,
                         std::span<const std::uint8_t> lastRequest, bool replyTaken)
{
    DecodedReply out;
    if (replyTaken) {
        out.refused = refusal(ReplyFault::AlreadyTaken, 0, static_cast<int>(received.size()));
        return out;
    }
    switch (kind) {
    case ReplyKind::Measurement:
    case ReplyKind::ParameterRead:
        out.refused = checkRead(replyLen, received, lastRequest);
        if (out.refused.fault != ReplyFault::None) {
            return out;
        }
        if (kind == ReplyKind::Measurement) {
            decodeRegisters(replyLen, received, out);
        } else {
            out.parameterValue = 256 * received[3] + received[4];
        }
        break;
    case ReplyKind::Address:
        if (isAddressChange(lastRequest)) {
            out.refused = checkEcho(received, lastRequest);
            if (out.refused.fault != ReplyFault::None) {
                return out;
            }
            // The echo carries the new address in byte 5; its byte 3 is 00,
            // which would point later queries at the broadcast address.
            out.address = received[5];
        } else {
            if (received.size() < kAddressReplyLen) {
                out.refused = refusal(ReplyFault::Short, static_cast<int>(kAddressReplyLen),
                                      static_cast<int>(received.size()));
                return out;
            }
            const int station = isAddressQuery(lastRequest) ? lastRequest[0] : -1;
            const int function = isAddressQuery(lastRequest) ? lastRequest[1] : -1;
            out.refused = checkFrame(received.first(kAddressReplyLen), station, function, 1);
            if (out.refused.fault != ReplyFault::None) {
                return out;
            }
            out.address = received[3];
        }
        break;
    default:
        break;
    }
    return out;
}

} // namespace rtu

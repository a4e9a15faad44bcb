#include "link/ReplyDecoder.h"

#include "link/Crc16.h"
#include "link/HexText.h"

#include <cstdio>

namespace rtu {

namespace {

// A measurement or a parameter value is shown only from a complete reply
// whose CRC checks, so line noise never turns into a reading.
bool isIntactReply(int replyLen, std::span<const std::uint8_t> received)
{
    return replyLen >= 3 && received.size() >= static_cast<std::size_t>(replyLen) &&
           crcMatches(received.first(static_cast<std::size_t>(replyLen)));
}

std::string tenths(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value / 10.0);
    return text;
}

void decodeMeasurement(int replyLen, std::span<const std::uint8_t> received, DecodedReply& out)
{
    // Registers start at byte 3, high byte first. A byte that did not arrive
    // keeps the previous pass's value, as the loop always has.
    int high = 0;
    int low = 0;
    int k = 0;
    for (int i = 3; i <= replyLen - 3; i += 2, ++k) {
        if (static_cast<std::size_t>(i) < received.size()) {
            high = received[static_cast<std::size_t>(i)];
        }
        if (static_cast<std::size_t>(i) + 1 < received.size()) {
            low = received[static_cast<std::size_t>(i) + 1];
        }
        const int value = 256 * high + low;
        if (k == 0) {
            out.registers.push_back({k, tenths(value)});
        } else if (value == 0xFFFF) {
            out.registers.push_back({k, "0"});
        } else {
            out.registers.push_back({k, std::to_string(value)});
            ++out.extraEvents;
        }
    }
}

bool isAddressChange(std::span<const std::uint8_t> request)
{
    return request.size() >= 6 && request[1] == 0x06 && request[2] == 0x0B && request[3] == 0x00;
}

bool echoes(std::span<const std::uint8_t> received, std::span<const std::uint8_t> request)
{
    if (received.size() < 6 || request.size() < 6) {
        return false;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        if (received[i] != request[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

DecodedReply decodeReply(ReplyKind kind, int replyLen, std::span<const std::uint8_t> received,
                         std::span<const std::uint8_t> lastRequest)
{
    DecodedReply out;
    out.text = replyText(received);
    out.green = true;

    switch (kind) {
    case ReplyKind::Measurement:
        if (!isIntactReply(replyLen, received)) {
            out.green = false;
            break;
        }
        decodeMeasurement(replyLen, received, out);
        break;
    case ReplyKind::ParameterRead:
        if (!isIntactReply(replyLen, received) || received.size() < 5) {
            out.green = false;
            break;
        }
        out.parameterValue = std::to_string(256 * received[3] + received[4]);
        break;
    case ReplyKind::Address:
        // A sensor that answers an address change with the plain echo of the
        // write carries the new address in byte 5; byte 3 of an echo is 00,
        // which would point later queries at the broadcast address.
        if (isAddressChange(lastRequest) && echoes(received, lastRequest)) {
            out.address = std::to_string(received[5]);
        } else if (received.size() > 3) {
            out.address = std::to_string(received[3]);
        }
        break;
    default:
        break;
    }
    return out;
}

} // namespace rtu

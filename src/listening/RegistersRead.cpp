/*
 * Recovers register values from a heard reply by setting it beside the request it answers, since a
 * read reply carries values but no start address. Anything that doesn't match its request yields
 * nothing.
 */
#include "listening/RegistersRead.h"

#include "link/Protocol.h"

namespace listening {

namespace {

std::uint16_t word(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

std::optional<RegistersRead> registersRead(const HeardFrame& reply)
{
    const auto& request = reply.request;
    const auto& bytes = reply.bytes;
    // The sizes are checked before any byte is indexed below.
    if (reply.side != Side::Reply || !reply.crcCorrect || reply.answers == HeardFrame::kNone ||
        request.size() < 8 || bytes.size() < 5) {
        return std::nullopt;
    }
    const std::uint8_t function = request[1];
    if ((function != rtu::kReadHolding && function != rtu::kReadInput) || bytes[0] != request[0] ||
        bytes[1] != function) {
        return std::nullopt;
    }
    const std::uint16_t count = word(request, 4);
    // Two registers need a byte count of 4 and 9 bytes in all: station, function, count, four of
    // data, two of CRC.
    if (count == 0 || bytes[2] != 2 * count || bytes.size() != 5 + std::size_t{bytes[2]}) {
        return std::nullopt;
    }
    RegistersRead read{request[0], function, word(request, 2), {}};
    for (std::size_t i = 0; i < count; ++i) {
        read.values.push_back(word(bytes, 3 + 2 * i));
    }
    return read;
}

std::optional<std::uint16_t> directionRead(const HeardFrame& reply, std::uint8_t station)
{
    const auto read = registersRead(reply);
    if (!read || read->station != station || read->start != 0) {
        return std::nullopt;
    }
    // There is a first value, as registersRead() turns down a count of 0.
    return read->values.front();
}

} // namespace listening

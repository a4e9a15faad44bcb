#include "bus/ReplyFramer.h"

#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/Protocol.h"

namespace bus {

namespace {

using rtu::kAddressQuery;
using rtu::kExceptionBit;
using rtu::kReadHolding;
using rtu::kReadInput;
using rtu::kWriteSingle;

// Address, function, exception code and the CRC.
constexpr std::size_t kExceptionLength = 5;

bool intact(std::span<const std::uint8_t> held, std::size_t length)
{
    return held.size() >= length && length >= 4 && rtu::crcMatches(held.first(length));
}

} // namespace

Expectation expectationFor(const rtu::RequestFrame& request)
{
    Expectation out{request[0], request[1], 0};
    switch (request[1]) {
    case kReadHolding:
    case kReadInput:
        out.length = 5 + 2 * std::size_t{request[5]};
        break;
    case kWriteSingle:
        out.length = request.size();
        break;
    case kAddressQuery:
        out.length = 6;
        break;
    default:
        break;
    }
    return out;
}

Cut cutArriving(const Expectation& expected, std::span<const std::uint8_t> held)
{
    if (held.size() < 2) {
        return {};
    }
    const bool ours = held[0] == expected.station;
    if (ours && held[1] == expected.function) {
        return intact(held, expected.length) ? Cut{Cut::Kind::Reply, expected.length} : Cut{};
    }
    if (ours && held[1] == (expected.function | kExceptionBit)) {
        return intact(held, kExceptionLength) ? Cut{Cut::Kind::Exception, kExceptionLength} : Cut{};
    }
    if (const auto length = rtu::frameLength(rtu::Direction::Reply, held);
        length && intact(held, *length)) {
        return {Cut::Kind::Stray, *length};
    }
    return {};
}

Cut cutAtSilence(const Expectation& expected, std::span<const std::uint8_t> held)
{
    if (const Cut cut = cutArriving(expected, held); cut.kind != Cut::Kind::Incomplete) {
        return cut;
    }
    if (held.empty()) {
        return {};
    }
    // A whole frame with a good CRC that was not cut above answers someone
    // else (or is a reply of a length nobody asked for); anything else is
    // damage.
    if (held.size() >= 4 && rtu::crcMatches(held) && held[0] != expected.station) {
        return {Cut::Kind::Stray, held.size()};
    }
    return {Cut::Kind::Damaged, held.size()};
}

bool awaitingRest(const Expectation& expected, std::span<const std::uint8_t> held)
{
    if (held.empty() || held[0] != expected.station) {
        return false;
    }
    if (held.size() < 3) {
        return true; // the function code and byte count are still to come
    }
    const auto length = rtu::frameLength(rtu::Direction::Reply, held);
    return length && held.size() < *length;
}

} // namespace bus

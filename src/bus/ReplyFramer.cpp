#include "bus/ReplyFramer.h"

#include "link/Crc16.h"
#include "link/Protocol.h"

#include <algorithm>

namespace bus {

namespace {

using rtu::kExceptionBit;
using rtu::ReplyFault;

int carriedCrc(std::span<const std::uint8_t> frame)
{
    // Low-order byte first on the wire.
    return frame[frame.size() - 2] | frame[frame.size() - 1] << 8;
}

// A frame of the reply's station and function whose CRC checks but whose
// length is not the reply's: for a read, a byte count other than twice the
// registers asked for.
Cut wrongSize(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> frame)
{
    const int asked = expected.length >= 5 ? static_cast<int>(expected.length - 5) : 0;
    return {Cut::Kind::Damaged, frame.size(), {ReplyFault::ByteCount, asked, frame[2]}};
}

// Why bytes that made no good frame by the silence are no reply.
rtu::ReplyVerdict damage(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> held)
{
    const auto length = rtu::frameLength(rtu::Direction::Reply, held);
    const std::size_t due = length ? *length : expected.length;
    if (held.size() < std::max<std::size_t>(due, 4)) {
        return {ReplyFault::Short, static_cast<int>(std::max<std::size_t>(due, 4)),
                static_cast<int>(held.size())};
    }
    const auto frame = held.first(std::min(due != 0 ? due : held.size(), held.size()));
    return {ReplyFault::Crc, rtu::modbusCrc(frame.first(frame.size() - 2)), carriedCrc(frame)};
}

} // namespace

Cut cutArriving(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> held)
{
    const auto length = rtu::frameLength(rtu::Direction::Reply, held);
    if (length && *length <= rtu::kMaxFrame && held.size() >= *length &&
        rtu::crcMatches(held.first(*length))) {
        const auto frame = held.first(*length);
        if (frame[0] == expected.station && frame[1] == expected.function) {
            if (expected.length != 0 && frame.size() != expected.length) {
                return wrongSize(expected, frame);
            }
            return {Cut::Kind::Reply, frame.size(), {}};
        }
        if (frame[0] == expected.station && frame[1] == (expected.function | kExceptionBit)) {
            return {Cut::Kind::Exception, frame.size(), {}};
        }
        return {Cut::Kind::Stray, frame.size(), {}};
    }
    // No frame grows past the cap: what is held by then is noise, or a frame
    // that announced more than a frame can hold.
    if (held.size() >= rtu::kMaxFrame) {
        return {Cut::Kind::Damaged, rtu::kMaxFrame, damage(expected, held.first(rtu::kMaxFrame))};
    }
    return {};
}

Cut cutAtSilence(const rtu::ExpectedReply& expected, std::span<const std::uint8_t> held)
{
    if (const Cut cut = cutArriving(expected, held); cut.kind != Cut::Kind::Incomplete) {
        return cut;
    }
    if (held.empty()) {
        return {};
    }
    // A whole frame with a good CRC that was not cut above is the reply's
    // station and function at a length nobody asked for (a byte count that
    // says more than came), or answers someone else; anything else is damage.
    if (held.size() >= 4 && rtu::crcMatches(held)) {
        if (held[0] == expected.station && held[1] == expected.function) {
            return wrongSize(expected, held);
        }
        return {Cut::Kind::Stray, held.size(), {}};
    }
    return {Cut::Kind::Damaged, held.size(), damage(expected, held)};
}

} // namespace bus

/*
 * Decides when received bytes make up a whole frame, by length where one is known and otherwise by
 * silence on the line. frameLength reads the length from the first bytes; lengthPending builds on
 * it to tell whether a frame is still owed bytes, and that answer picks the gap or the hold in
 * silenceEndNs. shortReply and cameAfterSilence both measure against that end of silence. No state
 * is kept here: callers pass in the bytes and times.
 */
#include "link/FrameEnd.h"

#include "link/LineTiming.h"
#include "link/Protocol.h"

#include <algorithm>

namespace rtu {

namespace {

bool isAddressQuery(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= 2 && bytes[0] == kQueryStation && bytes[1] == kAddressQuery;
}

bool isRead(std::uint8_t function)
{
    return function >= 0x01 && function <= 0x04;
}

bool isMultipleWrite(std::uint8_t function)
{
    return function == 0x0F || function == 0x10;
}

} // namespace

std::optional<std::size_t> frameLength(Direction direction, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t function = bytes[1];
    if (isAddressQuery(bytes)) {
        // The query is an ordinary eight-byte request; the sensor's reply
        // carries a byte count of 1 and the address.
        if (direction == Direction::Request) {
            return 8;
        }
        if (bytes.size() < 3) {
            return std::nullopt;
        }
        // A byte count of 2 is taken for the query sent back unchanged, so it is as long as the
        // request.
        return bytes[2] == 0x01   ? 6
               : bytes[2] == 0x02 ? std::optional<std::size_t>(8)
                                  : std::nullopt;
    }
    if (direction == Direction::Request) {
        if (isRead(function) || function == 0x05 || function == kWriteSingle) {
            return 8;
        }
        if (isMultipleWrite(function)) {
            if (bytes.size() < 7) {
                return std::nullopt;
            }
            // Station, function, start, quantity, byte count and CRC make 9: two registers with
            // byte count 4 give 13.
            return 9 + std::size_t{bytes[6]};
        }
        return std::nullopt;
    }
    if ((function & kExceptionBit) != 0) {
        return 5;
    }
    if (isRead(function)) {
        if (bytes.size() < 3) {
            return std::nullopt;
        }
        return 5 + std::size_t{bytes[2]};
    }
    if (function == 0x05 || function == kWriteSingle || isMultipleWrite(function)) {
        return 8;
    }
    return std::nullopt;
}

bool lengthStillToCome(Direction direction, std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 2 || frameLength(direction, bytes)) {
        return false;
    }
    const std::uint8_t function = bytes[1];
    if (direction == Direction::Reply) {
        // The byte count is the third byte.
        return bytes.size() < 3 && (isRead(function) || isAddressQuery(bytes));
    }
    return bytes.size() < 7 && isMultipleWrite(function);
}

bool lengthPending(Direction direction, std::span<const std::uint8_t> held)
{
    if (held.empty()) {
        return false;
    }
    if (const auto length = frameLength(direction, held)) {
        // A read reply with byte count 255 announces 260 bytes, yet stops being pending at 256,
        // where frames are cut.
        return held.size() < std::min(*length, kMaxFrame);
    }
    // A lone station byte: its function code is still to come.
    return held.size() < 2 || lengthStillToCome(direction, held);
}

ExpectedReply expectedReply(const RequestFrame& request)
{
    ExpectedReply out{request[0], request[1], 0};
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

FrameTiming frameTiming(int baud)
{
    if (baud <= 0) {
        return {};
    }
    const std::int64_t gap = interFrameGapNs(baud);
    // On a slow line the gap itself can pass 20 ms (3.5 ten-bit characters at 1200 baud take 29),
    // so the hold is never shorter than the gap.
    return {characterTimeNs(baud), gap, std::max(gap, kAdapterHoldNs)};
}

std::int64_t silenceEndNs(const FrameTiming& timing, bool lengthPending, std::int64_t lastReadNs)
{
    return lastReadNs + timing.characterNs + (lengthPending ? timing.holdNs : timing.gapNs);
}

bool cameAfterSilence(const FrameTiming& timing, bool lengthPending, std::int64_t lastReadNs,
                      std::size_t count, std::int64_t readNs)
{
    // One character less than count, as silenceEndNs already adds one: with 1 ms characters and a
    // 4 ms gap after a read at 0, three bytes qualify from 7 ms on. The max keeps a count of 0
    // from wrapping.
    const auto wire =
        static_cast<std::int64_t>(std::max<std::size_t>(count, 1) - 1) * timing.characterNs;
    return readNs - wire >= silenceEndNs(timing, lengthPending, lastReadNs);
}

ShortReply shortReply(const FrameTiming& timing, std::size_t expected,
                      std::span<const std::uint8_t> held, std::int64_t quietNs)
{
    if (held.empty() || held.size() >= expected) {
        return {};
    }
    // Taking the last read as time 0 turns the end of silence into a duration. With the zero
    // timing of frameTiming(0), a short reply is cut at once.
    const std::int64_t due =
        silenceEndNs(timing, lengthPending(Direction::Reply, held), 0) - quietNs;
    if (due <= 0) {
        return {true, std::nullopt};
    }
    return {false, due};
}

} // namespace rtu

/*
 * Decides whether a heard frame is a request or a reply, and whether it answers the request the
 * line waits on. The length of the frame shows which forms it could have; where both fit, its
 * content is compared with the awaited request. The order of the tests in tell() settles the
 * ambiguous cases.
 */
#include "listening/Telling.h"

#include "link/FrameEnd.h"
#include "link/Protocol.h"

#include <algorithm>
#include <optional>

namespace listening {

namespace {

bool isRead(std::uint8_t function)
{
    return function >= 0x01 && function <= 0x04;
}

bool isWrite(std::uint8_t function)
{
    return function == 0x05 || function == rtu::kWriteSingle || function == 0x0F ||
           function == 0x10;
}

bool isAddressQuery(std::span<const std::uint8_t> frame)
{
    return frame.size() >= 2 && frame[0] == rtu::kQueryStation && frame[1] == rtu::kAddressQuery;
}

// The byte count a read asks for: two a register, one for eight coils or inputs.
std::optional<std::size_t> askedByteCount(std::span<const std::uint8_t> request)
{
    if (request.size() < 6 || !isRead(request[1])) {
        return std::nullopt;
    }
    const std::size_t count = std::size_t{request[4]} << 8 | request[5];
    // Coils round up to whole bytes: 20 coils give (20 + 7) / 8 = 3, and 10 registers give 20.
    return request[1] >= 0x03 ? 2 * count : (count + 7) / 8;
}

// The same station and the same function, or its exception.
bool sameSender(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> request)
{
    if (frame.size() < 2 || request.size() < 2 || frame[0] != request[0]) {
        return false;
    }
    // The address query is matched by its own function code only, never by an exception to it.
    return frame[1] == request[1] ||
           (!isAddressQuery(request) && frame[1] == (request[1] | rtu::kExceptionBit));
}

bool hasFormOf(rtu::Direction direction, std::span<const std::uint8_t> frame)
{
    const auto length = rtu::frameLength(direction, frame);
    return length && frame.size() == *length;
}

} // namespace

bool awaitsReply(std::span<const std::uint8_t> request)
{
    return !request.empty() && request[0] != 0;
}

bool beginsReplyTo(std::span<const std::uint8_t> head, std::span<const std::uint8_t> request)
{
    if (!sameSender(head, request)) {
        return false;
    }
    // An exception repeats none of the request's data, so station and function are enough. The
    // second test keeps a request whose function already has the high bit from counting as its own
    // exception.
    if ((head[1] & rtu::kExceptionBit) != 0 && head[1] != request[1]) {
        return true;
    }
    if (isAddressQuery(request)) {
        // With only two bytes so far nothing contradicts the reply yet; the third decides once it
        // is there.
        return head.size() < 3 || head[2] == 0x01;
    }
    if (isRead(request[1])) {
        const auto asked = askedByteCount(request);
        return head.size() < 3 || (asked && head[2] == *asked);
    }
    if (isWrite(request[1])) {
        // The echo: station, function, register (or start) and value (or count).
        const std::size_t compared = std::min<std::size_t>({head.size(), request.size(), 6});
        return std::equal(head.begin(), head.begin() + static_cast<long>(compared),
                          request.begin());
    }
    return true;
}

Telling tell(std::span<const std::uint8_t> frame, std::span<const std::uint8_t> awaited)
{
    const bool replyForm = hasFormOf(rtu::Direction::Reply, frame);
    const bool fromAwaited = replyForm && sameSender(frame, awaited);
    // Comes before the request form because a single write and its echo are the same eight bytes:
    // while the write is awaited, the frame is its echo.
    if (fromAwaited && beginsReplyTo(frame, awaited)) {
        return {Side::Reply, true};
    }
    // If 8 coils were asked for (1 byte), an eight-byte frame with byte count 3 fails the test
    // above and is taken as a request here.
    if (hasFormOf(rtu::Direction::Request, frame)) {
        return {Side::Request, false};
    }
    // A read reply with another byte count still answers, now that the request form is ruled out.
    // An empty `awaited` never gets here, since sameSender() needs two bytes of it.
    if (fromAwaited && isRead(awaited[1])) {
        return {Side::Reply, true};
    }
    if (replyForm) {
        return {Side::Reply, false};
    }
    return {Side::Unknown, false};
}

} // namespace listening

// The receive handler's decoding of whatever arrives on the line, with any
// expected reply kind and length and any last request: the window's state
// can hold any 16-bit value there once a handler has gone wrong.
//
// Input: kind (int16, little-endian), replyLen (int16, little-endian), the
// last request's length n (one byte), n bytes of last request, then the
// received bytes.

#include "link/Crc16.h"
#include "link/ReplyDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

namespace {

std::int16_t int16At(const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(bytes[0] | bytes[1] << 8);
}

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

bool intact(int replyLen, std::span<const std::uint8_t> received)
{
    return replyLen >= 3 && received.size() >= static_cast<std::size_t>(replyLen) &&
           rtu::crcMatches(received.first(static_cast<std::size_t>(replyLen)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) {
        return 0;
    }
    const auto kind = static_cast<rtu::ReplyKind>(int16At(data));
    const int replyLen = int16At(data + 2);
    std::span<const std::uint8_t> rest(data + 5, size - 5);
    const std::size_t requestLen = std::min<std::size_t>(data[4], rest.size());
    const auto request = rest.first(requestLen);
    const auto received = rest.subspan(requestLen);

    const rtu::DecodedReply out = rtu::decodeReply(kind, replyLen, received, request);

    // Values only ever come from a complete reply whose CRC checks, and
    // whose station and function code are those of the request.
    const bool answers = request.size() >= 6 && intact(replyLen, received) &&
                         received[0] == request[0] && received[1] == request[1];
    if (!out.registers.empty()) {
        require(kind == rtu::ReplyKind::Measurement && answers);
        require(out.registers.size() <= received.size() / 2);
    }
    if (out.parameterValue) {
        require(kind == rtu::ReplyKind::ParameterRead && answers);
    }
    if (out.address) {
        require(kind == rtu::ReplyKind::Address && received.size() >= 6);
    }
    // A refused reply carries nothing.
    require(out.taken() || (out.registers.empty() && !out.parameterValue && !out.address));
    return 0;
}

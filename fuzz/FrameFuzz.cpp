// The line monitor's view of whatever arrives on the line: the receive
// framer cutting it into frames at any rate and with any pauses, and the
// meaning and CRC verdict of each frame, described as a reply to any request.
//
// Input: byte 0 picks the rate, byte 1 the length n of the request, n bytes
// of request, then chunks: a length byte m, a pause byte (tenths of a
// millisecond of silence before the chunk), and m bytes.

#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/RtuFramer.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void check(const rtu::ReceivedFrame& frame, std::span<const std::uint8_t> request)
{
    require(!frame.bytes.empty() && frame.bytes.size() <= rtu::RtuFramer::kMaxFrame);
    const rtu::FrameMeaning meaning =
        rtu::describeFrame(rtu::Direction::Reply, frame.bytes, request);
    require(!meaning.words.empty() && !meaning.crc.text.empty());
    if (meaning.crc.status == rtu::CrcStatus::Correct) {
        // Correct means the frame, or the part its length covers, checks.
        const auto length = rtu::frameLength(rtu::Direction::Reply, frame.bytes);
        require(rtu::crcMatches(length ? std::span(frame.bytes).first(*length)
                                       : std::span(frame.bytes)));
    }
    rtu::describeFrame(rtu::Direction::Request, frame.bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    static constexpr int rates[] = {1200, 4800, 9600, 19200, 115200};
    rtu::RtuFramer framer(rates[data[0] % 5]);
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    const auto request = rest.first(std::min<std::size_t>(data[1], rest.size()));
    rest = rest.subspan(request.size());

    std::vector<rtu::ReceivedFrame> frames;
    std::size_t fed = 0;
    std::int64_t at = 0;
    while (rest.size() >= 2) {
        const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 2);
        at += std::int64_t{rest[1]} * 100'000;
        framer.poll(at, frames);
        framer.push(rest.subspan(2, length), at, frames);
        fed += length;
        rest = rest.subspan(2 + length);
    }
    framer.poll(at + 1'000'000'000, frames);
    require(!framer.open());
    std::size_t total = 0;
    for (const auto& frame : frames) {
        check(frame, request);
        total += frame.bytes.size();
    }
    require(total == fed);
    return 0;
}

// The line monitor's view of whatever arrives on the line: the receive
// framer cutting it into frames at any rate and with any pauses, and the
// meaning and CRC verdict of each frame, described as a reply to any request.
// And the request core's: where the reply to that request ends in the same
// bytes, as they come and once the line is silent.
//
// Input: byte 0 picks the rate, byte 1 the length n of the request, n bytes
// of request, then chunks: a length byte m, a pause byte (tenths of a
// millisecond of silence before the chunk), and m bytes.

#include "bus/ReplyFramer.h"
#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/RtuFramer.h"

#include <algorithm>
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

// Cuts the bytes as the request core does, as they come: a piece never
// spans more than is held, a reply is whole with its CRC checked and the
// length the request asks for, and nothing stays held past the cap.
void cutAsTheCore(std::span<const std::uint8_t> request, std::span<const std::uint8_t> bytes)
{
    rtu::RequestFrame frame{};
    std::copy_n(request.begin(), std::min(request.size(), frame.size()), frame.begin());
    const rtu::ExpectedReply expected = rtu::expectedReply(frame);
    std::vector<std::uint8_t> held;
    const auto take = [&](const bus::Cut& cut) {
        require(cut.length <= held.size() &&
                (cut.kind == bus::Cut::Kind::Incomplete) == (cut.length == 0));
        if (cut.kind == bus::Cut::Kind::Reply) {
            require(rtu::crcMatches(std::span(held).first(cut.length)));
            require(expected.length == 0 || cut.length == expected.length);
        }
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(cut.length));
    };
    for (const std::uint8_t byte : bytes) {
        held.push_back(byte);
        for (bus::Cut cut;
             (cut = bus::cutArriving(expected, held)).kind != bus::Cut::Kind::Incomplete;) {
            take(cut);
        }
        require(held.size() < rtu::kMaxFrame);
    }
    while (!held.empty()) {
        const bus::Cut cut = bus::cutAtSilence(expected, held);
        require(cut.kind != bus::Cut::Kind::Incomplete);
        take(cut);
    }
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

    std::vector<std::uint8_t> bytes;
    for (const auto& frame : frames) {
        bytes.insert(bytes.end(), frame.bytes.begin(), frame.bytes.end());
    }
    cutAsTheCore(request, bytes);
    return 0;
}

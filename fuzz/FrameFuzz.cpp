// The line monitor's view of whatever arrives on the line: the receive
// framer cutting it into frames at any rate and with any pauses, and the
// meaning and CRC verdict of each frame, described as a reply to any request.
// And the request core's: where the reply to that request ends in the same
// bytes, as they come and once the line is silent. And the listening
// framer's, on a line the tool only listens to: the request heard first,
// then the same bytes, cut for both sides, told, paired and settled.
//
// Input: byte 0 picks the rate, byte 1 the length n of the request, n bytes
// of request, then chunks: a length byte m, a pause byte (tenths of a
// millisecond of silence before the chunk), and m bytes.

#include "bus/ReplyFramer.h"
#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/RtuFramer.h"
#include "listening/FrameRow.h"
#include "listening/ListeningFramer.h"
#include "listening/SettledFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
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

// What the listening framer hands over: every byte heard once and in order,
// no frame beyond the cap, each told by its form, each reply paired with one
// earlier request at most once and timed from it, each request left
// unanswered one that nothing answered; and the settled frames the same
// frames in the same order, marked where they were left unanswered.
void checkHeard(const std::vector<listening::HeardFrame>& frames,
                std::span<const std::uint8_t> stream)
{
    using listening::HeardFrame;
    using listening::Side;
    std::vector<std::uint8_t> heard;
    std::vector<bool> answered(frames.size(), false);
    std::vector<bool> leftUnanswered(frames.size(), false);
    std::int64_t lastEnd = std::numeric_limits<std::int64_t>::min();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const HeardFrame& frame = frames[i];
        require(frame.seq == i);
        require(!frame.bytes.empty() && frame.bytes.size() <= rtu::kMaxFrame);
        require(frame.startNs <= frame.endNs && frame.endNs >= lastEnd);
        lastEnd = frame.endNs;
        require(frame.crcCorrect == (frame.bytes.size() >= 4 && rtu::crcMatches(frame.bytes)));
        heard.insert(heard.end(), frame.bytes.begin(), frame.bytes.end());
        if (frame.side != Side::Unknown) {
            const auto length = rtu::frameLength(
                frame.side == Side::Request ? rtu::Direction::Request : rtu::Direction::Reply,
                frame.bytes);
            require(length && *length == frame.bytes.size());
        }
        if (frame.answers != HeardFrame::kNone) {
            require(frame.side == Side::Reply && frame.answers < i);
            const HeardFrame& request = frames[frame.answers];
            require(request.side == Side::Request && request.awaitsReply);
            require(!answered[frame.answers] && !leftUnanswered[frame.answers]);
            answered[frame.answers] = true;
            require(frame.request == request.bytes);
            require(frame.replyNs == frame.endNs - request.endNs && frame.replyNs >= 0);
        }
        if (frame.leftUnanswered != HeardFrame::kNone) {
            require(frame.side == Side::Request && frame.leftUnanswered < i);
            require(frames[frame.leftUnanswered].side == Side::Request);
            require(!answered[frame.leftUnanswered] && !leftUnanswered[frame.leftUnanswered]);
            leftUnanswered[frame.leftUnanswered] = true;
        }
        const listening::FrameRow row = listening::frameRow(frame);
        require(!row.side.empty() && !row.hex.empty() && !row.meaning.empty());
    }
    require(std::equal(heard.begin(), heard.end(), stream.begin(), stream.end()));

    listening::SettledFrames settled;
    std::vector<HeardFrame> released;
    for (const HeardFrame& frame : frames) {
        settled.add(frame);
        for (HeardFrame& out : settled.take()) {
            released.push_back(std::move(out));
        }
    }
    for (HeardFrame& out : settled.takeAll()) {
        released.push_back(std::move(out));
    }
    require(released.size() == frames.size());
    for (std::size_t i = 0; i < released.size(); ++i) {
        require(released[i].seq == i && released[i].unanswered == leftUnanswered[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    static constexpr int rates[] = {1200, 4800, 9600, 19200, 115200};
    const int baud = rates[data[0] % 5];
    rtu::RtuFramer framer(baud);
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    const auto request = rest.first(std::min<std::size_t>(data[1], rest.size()));
    rest = rest.subspan(request.size());

    listening::ListeningFramer listener(baud);
    std::vector<listening::HeardFrame> heard;
    std::vector<std::uint8_t> stream(request.begin(), request.end());
    listener.push(request, 0, heard);

    std::vector<rtu::ReceivedFrame> frames;
    std::size_t fed = 0;
    std::int64_t at = 0;
    while (rest.size() >= 2) {
        const std::size_t length = std::min<std::size_t>(rest[0], rest.size() - 2);
        at += std::int64_t{rest[1]} * 100'000;
        framer.poll(at, frames);
        framer.push(rest.subspan(2, length), at, frames);
        listener.poll(at, heard);
        listener.push(rest.subspan(2, length), at, heard);
        stream.insert(stream.end(), rest.begin() + 2, rest.begin() + 2 + length);
        fed += length;
        rest = rest.subspan(2 + length);
    }
    framer.poll(at + 1'000'000'000, frames);
    require(!framer.open());
    listener.poll(at + 1'000'000'000, heard);
    require(!listener.open());
    checkHeard(heard, stream);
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

/*
 * Works out from line timing when a request may go out, how long it may be held back and how short
 * a poll interval can be. The functions only calculate from the values passed in, the current time
 * included.
 */
#include "link/QuietLine.h"

#include "link/LineTiming.h"

namespace rtu {

namespace {
constexpr int kRequestBytes = 8;
constexpr int kReplyOverhead = 5; // station, function, byte count, CRC
} // namespace

std::optional<std::chrono::steady_clock::time_point>
quietAt(const LineActivity& line, std::chrono::steady_clock::time_point now)
{
    if (line.replyWaiting && !line.replyTaken) {
        return now;
    }
    if (line.baud <= 0 || line.awaited <= 0 || line.replyTaken || line.buffered >= line.awaited) {
        return std::nullopt;
    }
    const std::chrono::nanoseconds gap(interFrameGapNs(line.baud));
    // With no byte since the last send, the request's own wire time counts too: at 9600 baud about
    // 8.33 ms plus a 3.65 ms gap.
    const auto quiet =
        line.lastByteAt < line.lastSentAt
            ? line.lastSentAt + std::chrono::nanoseconds(wireTimeNs(kRequestBytes, line.baud)) + gap
            : line.lastByteAt + gap;
    if (quiet <= now) {
        return std::nullopt;
    }
    return quiet;
}

std::chrono::nanoseconds longestHold(const LineActivity& line, std::chrono::milliseconds interval)
{
    return interval + std::chrono::nanoseconds(wireTimeNs(kRequestBytes + line.awaited, line.baud) +
                                               interFrameGapNs(line.baud));
}

std::int64_t exchangeWireTimeNs(int registers, int baud)
{
    return wireTimeNs(kRequestBytes + 2 * registers + kReplyOverhead, baud);
}

int shortestPollIntervalMs(int registers, int baud)
{
    const std::int64_t ns = exchangeWireTimeNs(registers, baud);
    // Rounds up so the interval is not shorter than the exchange: 2 registers at 9600 baud make 17
    // bytes, about 17.7 ms, giving 18.
    return static_cast<int>((ns + 999'999) / 1'000'000);
}

} // namespace rtu

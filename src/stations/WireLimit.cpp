/*
 * Works out the pace the wire sets for polling: bytes give the time of one exchange, stations
 * times exchanges give a cycle, and the cycle gives a rate, each function calling the one before.
 */
#include "stations/WireLimit.h"

#include "link/LineTiming.h"

#include <algorithm>

namespace stations {

namespace {

constexpr int kRequestBytes = 8;

} // namespace

std::chrono::nanoseconds wireExchangeTime(int baud, int registers,
                                          std::chrono::nanoseconds replyDelay)
{
    // Widened to 64 bits before the doubling, so a large register count cannot overflow int. One
    // register makes 8 + 5 + 2 = 15 bytes.
    const std::int64_t bytes = kRequestBytes + 5 + 2 * std::int64_t{registers};
    return std::chrono::nanoseconds(rtu::interFrameGapNs(baud) + rtu::wireTimeNs(bytes, baud)) +
           replyDelay;
}

std::chrono::nanoseconds wireCycleTime(int stations, int baud, int registers,
                                       std::chrono::nanoseconds replyDelay,
                                       std::chrono::milliseconds cycleInterval)
{
    const auto exchanges = stations * wireExchangeTime(baud, registers, replyDelay);
    return std::max<std::chrono::nanoseconds>(exchanges, cycleInterval);
}

double wireExchangesPerSecond(int stations, int baud, int registers,
                              std::chrono::nanoseconds replyDelay,
                              std::chrono::milliseconds cycleInterval)
{
    const auto cycle = wireCycleTime(stations, baud, registers, replyDelay, cycleInterval);
    // Guards the division below: no stations, or a cycle of no length, counts as a rate of 0.
    if (stations <= 0 || cycle.count() <= 0) {
        return 0.0;
    }
    return stations * 1e9 / static_cast<double>(cycle.count());
}

} // namespace stations

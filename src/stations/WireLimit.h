#pragma once

#include <chrono>

namespace stations {

// What the wire allows a round, the figure its speed is measured against.
// One exchange of a read of `registers` registers is the 3.5-character gap
// before the request, the request's 8 bytes, the sensor's reply delay and
// its reply of 5 + 2 x registers bytes, at ten bits a byte (8N1).
std::chrono::nanoseconds wireExchangeTime(int baud, int registers,
                                          std::chrono::nanoseconds replyDelay);

// A cycle of `stations` exchanges, every station answering; never shorter
// than the cycle interval (0: back to back).
std::chrono::nanoseconds wireCycleTime(int stations, int baud, int registers,
                                       std::chrono::nanoseconds replyDelay,
                                       std::chrono::milliseconds cycleInterval);

// Exchanges a second at that pace: at interval 0 the same for any number of
// stations, 1 / wireExchangeTime. Eight one-register reads at 9600 baud with
// no reply delay: 51.9 a second.
double wireExchangesPerSecond(int stations, int baud, int registers,
                              std::chrono::nanoseconds replyDelay,
                              std::chrono::milliseconds cycleInterval);

} // namespace stations

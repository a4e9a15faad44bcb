#include "stations/WireLimit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using stations::wireCycleTime;
using stations::wireExchangesPerSecond;
using stations::wireExchangeTime;

struct WireCase
{
    int stations;
    int baud;
    int registers;
    std::chrono::nanoseconds delay;
    std::chrono::milliseconds interval;
    // Worked out by hand in bit times: 3.5 characters of gap, 8 bytes of
    // request, 5 + 2 x registers of reply, 10 bits each.
    double exchangeSeconds;
    double exchangesPerSecond;
};

void PrintTo(const WireCase& c, std::ostream* os)
{
    *os << c.stations << " stations at " << c.baud << " baud, " << c.registers
        << " registers, delay " << c.delay.count() << " ns, interval " << c.interval.count()
        << " ms";
}

class WireLimit : public ::testing::TestWithParam<WireCase>
{
};

TEST_P(WireLimit, IsWhatTheBitsAndTheDelayAllow)
{
    const WireCase& c = GetParam();
    const auto exchange = wireExchangeTime(c.baud, c.registers, c.delay);
    // The line's own timing works in whole nanoseconds.
    EXPECT_NEAR(static_cast<double>(exchange.count()), c.exchangeSeconds * 1e9, 50);
    EXPECT_NEAR(wireExchangesPerSecond(c.stations, c.baud, c.registers, c.delay, c.interval),
                c.exchangesPerSecond, 0.01);
    const auto cycle = wireCycleTime(c.stations, c.baud, c.registers, c.delay, c.interval);
    EXPECT_EQ(cycle, std::max<std::chrono::nanoseconds>(c.stations * exchange, c.interval));
}

INSTANTIATE_TEST_SUITE_P(Table, WireLimit,
                         ::testing::Values(
                             // The speed goal's case: 8 stations, one register each, 9600 baud.
                             WireCase{8, 9600, 1, 0ns, 0ms, 185.0 / 9600, 9600 / 185.0},
                             // At interval 0 the number of stations changes nothing.
                             WireCase{1, 9600, 1, 0ns, 0ms, 185.0 / 9600, 9600 / 185.0},
                             WireCase{8, 19200, 1, 0ns, 0ms, 185.0 / 19200, 19200 / 185.0},
                             WireCase{8, 4800, 1, 0ns, 0ms, 185.0 / 4800, 4800 / 185.0},
                             // 24 registers: 53 bytes of reply.
                             WireCase{3, 9600, 24, 0ns, 0ms, 645.0 / 9600, 9600 / 645.0},
                             // The sensor's reply delay is part of every exchange.
                             WireCase{8, 9600, 1, 5ms, 0ms, 185.0 / 9600 + 0.005,
                                      1 / (185.0 / 9600 + 0.005)},
                             // A cycle interval longer than the exchanges sets the pace.
                             WireCase{8, 9600, 1, 0ns, 500ms, 185.0 / 9600, 16.0},
                             // One shorter than them does not.
                             WireCase{8, 9600, 1, 0ns, 100ms, 185.0 / 9600, 9600 / 185.0},
                             WireCase{0, 9600, 1, 0ns, 0ms, 185.0 / 9600, 0.0}));

} // namespace

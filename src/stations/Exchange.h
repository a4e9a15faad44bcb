#pragma once

#include <cstdint>
#include <span>

namespace stations {

// How one request on the line ended, as the request core tells it.
enum class Outcome
{
    Answered,  // the reply expected, its CRC checked
    Exception, // the station answered with an exception
    Damaged,   // bad CRC, cut short, or noise: someone spoke, nobody can say who
    TimedOut,  // nothing came back within the time-out
};

struct Exchange
{
    Outcome outcome = Outcome::TimedOut;
    // Answered: the reply frame as the request core took it, CRC included.
    // Only read during the call it is passed to.
    std::span<const std::uint8_t> reply;
    std::uint8_t exceptionCode = 0; // Exception
};

} // namespace stations

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// What can go wrong with an exchange of the master the simulator plays.
enum class MasterFault
{
    NoReply,    // the request goes unanswered
    RequestCrc, // the request's CRC is wrong, so nobody answers it
    ReplyCrc,   // the reply's CRC is wrong
    Exception,  // the reply is the exception 04, slave device failure
};

struct MasterFaultPlan
{
    MasterFault kind = MasterFault::NoReply;
    // Strikes every n-th exchange; 1 strikes each one.
    unsigned every = 1;

    bool operator==(const MasterFaultPlan&) const = default;
};

// Another master on the sensor's pair, a PLC say, played by the simulator:
// every `every` it puts a request of its own on the tool's line, then the
// sensor's reply to it, so a tool that only listens hears both sides.
struct MasterSettings
{
    std::chrono::milliseconds every{100};
    // The station asked; empty asks the sensor's own address.
    std::optional<std::uint8_t> station{};
    std::uint8_t function = 0x03;
    std::uint16_t start = 0;
    // Registers, coils or inputs to read; for a write (05, 06) the value.
    std::uint16_t count = 1;
    // The first listed that strikes an exchange spoils it.
    std::vector<MasterFaultPlan> faults{};

    bool operator==(const MasterSettings&) const = default;
};

} // namespace sim

#pragma once

#include "MasterSettings.h"
#include "VaneSettings.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// What can go wrong with a reply on its way back, as seen on real cables.
enum class Fault
{
    None,
    BadCrc,     // the reply arrives with a corrupted checksum
    Silence,    // the reply never arrives, although the request was acted on
    ShortReply, // the line goes quiet half-way through the reply
    Garbage,    // as many bytes as the reply, but none of them meaningful
    Noise,      // a long burst of random bytes in place of the reply
    // Served over TCP only (see StreamFaults.h):
    CloseMidReply, // half the reply, then the connection closes
    // Of the MBAP header, Modbus TCP only:
    WrongTransaction, // another transaction id than the request's
    WrongProtocol,    // protocol id 1, not Modbus's 0
    LengthZero,       // a length field of 0
    LengthMax,        // a length field of 65535
    HalfHeader,       // three bytes of the header, then nothing
};

struct FaultPlan
{
    Fault kind = Fault::None;
    // The fault hits every n-th reply; 1 hits each one.
    unsigned every = 1;
    std::size_t noiseBytes = 64 * 1024;

    bool operator==(const FaultPlan&) const = default;
};

struct SensorOptions
{
    std::uint8_t address = 1;
    // Further sensors on the same line, each answering at one of these
    // addresses with registers and a wander of its own.
    std::vector<std::uint8_t> moreStations{};
    std::uint16_t rangeCoefficient = 1000;
    // Tenths of a degree, 0 to 3599; without it the direction wanders.
    std::optional<std::uint16_t> direction{};
    // Register 0 answered from this list in turn, one value a read, round
    // and round, and any 16-bit value (3600 or 0xFFFF, which a real sensor
    // sends when it has no measurement): wins over `direction`.
    std::vector<std::uint16_t> directions{};
    // Registers from this one on are not held: reads that reach them are
    // answered with the exception "illegal data address". 0 holds them all.
    std::uint16_t registerLimit = 0;
    // The sensor only makes sense of frames when the other side of the line is
    // set to this rate.
    int lineRate = 9600;
    // Replies leave at the wire speed of lineRate (ten bit times a byte)
    // instead of all at once.
    bool pace = false;
    std::chrono::milliseconds replyDelay{0};
    FaultPlan fault{};
    // Long runs keep only the newest entries of the exchange log; 0 keeps all.
    std::size_t logLimit = 0;
    // Seeds the wander of the direction and the random bytes of faults, so a
    // run can be repeated.
    std::uint32_t seed = 1;
    // A vane that can be turned through a control socket sets the direction
    // instead; see VaneSettings.
    std::optional<VaneSettings> vane{};
    // Another master on the same pair, played by the simulator; see
    // MasterSettings.
    std::optional<MasterSettings> master{};

    bool operator==(const SensorOptions&) const = default;
};

} // namespace sim

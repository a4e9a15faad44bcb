#pragma once

#include "SensorOptions.h"
#include "TcpSettings.h"

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace sim {

// Why `fault` cannot happen where the sensor serves: on its pseudo-terminal
// (`tcp` empty) or on a TCP stream of that framing. Empty when it can.
std::string faultRefused(Fault fault, std::optional<Framing> tcp);

struct StreamReply
{
    std::vector<std::uint8_t> bytes; // what goes on the stream
    bool thenClose = false;          // the connection closes after them
};

// What goes on a TCP stream when `fault` strikes `reply`, the reply as it
// would go out whole: the ADU's bytes for Modbus TCP, the RTU frame for RTU
// over TCP. The faults of the pseudo-terminal do there what they do on the
// line.
StreamReply spoilStreamReply(Fault fault, std::span<const std::uint8_t> reply,
                             std::size_t noiseBytes, std::minstd_rand& random);

} // namespace sim

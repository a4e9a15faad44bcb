#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// What a TCP stream to the sensor carries, as the two kinds of gateway do.
enum class Framing
{
    Mbap, // Modbus TCP: the MBAP header before each PDU, no CRC
    Rtu,  // RTU over TCP: the RTU frame with its CRC, as a gateway in transparent mode passes it
};

// What a Modbus TCP gateway does with a request for a unit no sensor answers.
enum class UnknownUnit
{
    Silent,          // nothing, as a bare sensor would
    PathUnavailable, // the exception 0A
    TargetSilent,    // the exception 0B, after the reply delay
};

struct TcpSettings
{
    // A numeric IPv4 or IPv6 address, or "localhost".
    std::string host = "127.0.0.1";
    // 0 lets the system choose a free port; the sensor says which.
    std::uint16_t port = 0;
    Framing framing = Framing::Mbap;
    // Anyone who reaches the sensor may change its address and coefficient,
    // so it serves only on loopback unless told to serve beyond.
    bool allowRemote = false;
    UnknownUnit unknownUnit = UnknownUnit::Silent;
    // Connections open at once; one more is accepted and closed again at
    // once, as a gateway whose connections are all taken does.
    std::size_t maxClients = 8;

    bool operator==(const TcpSettings&) const = default;
};

} // namespace sim

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Modbus TCP's frame, the ADU: the MBAP header, then the same PDU (function
// code and data) that an RTU frame carries between its station byte and its
// CRC.
//
//   bytes 0-1  transaction id  chosen by the client, echoed by the server
//   bytes 2-3  protocol id     0 for Modbus
//   bytes 4-5  length          the bytes after this field: unit id and PDU
//   byte  6    unit id         the station, behind a gateway
//   bytes 7-   the PDU
//
// Every field is high-order byte first on the wire, as in the PDU. There is
// no CRC: TCP checks the bytes.
namespace mbap {

inline constexpr std::size_t kHeaderSize = 7;
// The PDU is limited by the first Modbus line, RS-485, whose frames are at
// most 256 bytes: without the station byte and the two CRC bytes that leaves
// 253. With the 7-byte header the longest Modbus TCP ADU is 260 bytes, so the
// length field (unit id and PDU) is at most 254; anything longer is no Modbus
// frame.
inline constexpr std::size_t kMaxPdu = 253;
inline constexpr std::size_t kMaxAdu = kHeaderSize + kMaxPdu;
inline constexpr std::uint16_t kMaxLength = 1 + kMaxPdu;
// The unit id and a function code at least (some requests are only that).
inline constexpr std::uint16_t kMinLength = 2;
inline constexpr std::uint16_t kModbusProtocol = 0;
// The port registered for Modbus TCP.
inline constexpr std::uint16_t kDefaultPort = 502;

struct Adu
{
    std::uint16_t transaction = 0;
    std::uint16_t protocol = kModbusProtocol;
    // As on the wire. A frame the reader hands out has pdu.size() + 1 here; a
    // frame made to be sent may say otherwise on purpose (a peer's fault).
    std::uint16_t length = 0;
    std::uint8_t unit = 0;
    std::vector<std::uint8_t> pdu; // function code and data

    bool operator==(const Adu&) const = default;
};

// The Modbus TCP frame for an RTU frame (station, PDU, CRC), such as the
// request the tool builds: the station becomes the unit id and the CRC is
// dropped. Nothing when the bytes are no whole RTU frame: fewer than 4, more
// than 256, or a CRC that does not check, so that a damaged frame never goes
// out under a fresh header.
std::optional<Adu> fromRtu(std::span<const std::uint8_t> rtuFrame, std::uint16_t transaction);

// The frame on the wire, every field exactly as it stands in `adu`.
std::vector<std::uint8_t> wireBytes(const Adu& adu);

// The RTU frame with the same station and PDU: the unit id, the PDU and a CRC
// computed for them, so that everything that takes RTU frames (the receive
// handler, the decoder, the frame meanings) takes this one unchanged. Its CRC
// vouches for nothing the peer sent.
std::vector<std::uint8_t> toRtu(const Adu& adu);

} // namespace mbap

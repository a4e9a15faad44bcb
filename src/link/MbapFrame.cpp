/*
 * Converts between Modbus RTU frames and Modbus TCP ADUs. An incoming RTU frame has its CRC
 * checked and dropped; an ADU is either written out behind its header or turned into an RTU frame
 * again. The functions keep no state, and their results own their bytes.
 */
#include "link/MbapFrame.h"

#include "link/Crc16.h"

namespace mbap {

namespace {

// The longest RTU frame: station, the longest PDU and the CRC.
constexpr std::size_t kMaxRtuFrame = 1 + kMaxPdu + 2;

void putWord(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

} // namespace

std::optional<Adu> fromRtu(std::span<const std::uint8_t> rtuFrame, std::uint16_t transaction)
{
    // The size test runs before the CRC check and keeps the subtraction below from wrapping.
    if (rtuFrame.size() < 4 || rtuFrame.size() > kMaxRtuFrame || !rtu::crcMatches(rtuFrame)) {
        return std::nullopt;
    }
    // An 8-byte request leaves a 5-byte PDU, so length becomes 6.
    const auto pdu = rtuFrame.subspan(1, rtuFrame.size() - 3);
    return Adu{.transaction = transaction,
               .protocol = kModbusProtocol,
               .length = static_cast<std::uint16_t>(1 + pdu.size()),
               .unit = rtuFrame[0],
               .pdu = {pdu.begin(), pdu.end()}};
}

std::vector<std::uint8_t> wireBytes(const Adu& adu)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + adu.pdu.size());
    putWord(out, adu.transaction);
    putWord(out, adu.protocol);
    putWord(out, adu.length);
    out.push_back(adu.unit);
    out.insert(out.end(), adu.pdu.begin(), adu.pdu.end());
    return out;
}

std::vector<std::uint8_t> toRtu(const Adu& adu)
{
    std::vector<std::uint8_t> out;
    out.reserve(1 + adu.pdu.size() + 2);
    out.push_back(adu.unit);
    out.insert(out.end(), adu.pdu.begin(), adu.pdu.end());
    // Computed before its own two bytes are appended, because it covers everything in out.
    const std::uint16_t crc = rtu::modbusCrc(out);
    // Low-order byte first on the wire.
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

} // namespace mbap

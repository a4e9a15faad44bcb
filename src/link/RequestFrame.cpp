#include "link/RequestFrame.h"

#include "link/Crc16.h"
#include "link/Protocol.h"

namespace rtu {

RequestFrame sealFrame(const std::array<std::uint8_t, 6>& body)
{
    RequestFrame frame{};
    for (std::size_t i = 0; i < body.size(); ++i) {
        frame[i] = body[i];
    }
    const CrcBytes crc = Crc16(frame, 5);
    // Low-order CRC byte first on the wire, as Modbus RTU prescribes.
    frame[6] = static_cast<std::uint8_t>(crc.HiByte);
    frame[7] = crc.LoByte;
    return frame;
}

RequestFrame queryFrame(std::uint8_t station, std::uint8_t function, std::uint8_t start,
                        std::uint8_t count)
{
    return sealFrame({station, function, 0, start, 0, count});
}

RequestFrame parameterReadFrame(std::uint8_t station, std::uint8_t function, std::uint8_t reg)
{
    return sealFrame({station, function, 0, reg, 0, 1});
}

RequestFrame parameterWriteFrame(std::uint8_t station, std::uint8_t row, std::uint16_t value)
{
    return sealFrame({station, kWriteSingle, 0x0A, static_cast<std::uint8_t>(row + 1),
                      static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value & 0xFF)});
}

RequestFrame addressReadFrame()
{
    return sealFrame({kQueryStation, kAddressQuery, 0x02, 0x00, 0x00, 0x01});
}

RequestFrame addressChangeFrame(std::uint8_t oldAddress, std::uint8_t newAddress)
{
    return sealFrame({oldAddress, kWriteSingle, 0x0B, 0x00, 0x00, newAddress});
}

} // namespace rtu

/*
 * Puts a Modbus TCP ADU into words, header first, then the PDU, which is rebuilt as an RTU frame
 * for the RTU description.
 */
#include "link/MbapMeaning.h"

namespace mbap {

namespace {

std::string number(std::size_t value)
{
    return std::to_string(value);
}

} // namespace

std::string headerWords(const Adu& adu)
{
    std::string words = "事务 " + number(adu.transaction);
    if (adu.protocol != kModbusProtocol) {
        words += "，协议 " + number(adu.protocol) + "（不是 Modbus）";
    }
    words += "，单元 " + number(adu.unit) + "，长度 " + number(adu.length);
    // The length also counts the unit id, so a 5-byte PDU fits 6.
    if (adu.length != adu.pdu.size() + 1) {
        words += "（实有 " + number(adu.pdu.size() + 1) + "）";
    }
    return words;
}

std::string describeAdu(rtu::Direction direction, const Adu& adu,
                        std::span<const std::uint8_t> request)
{
    std::string words = headerWords(adu);
    if (adu.protocol != kModbusProtocol) {
        return words + "；不予解码";
    }
    // Only the words are kept, since toRtu has just computed the CRC itself.
    return words + "；" + rtu::describeFrame(direction, toRtu(adu), request).words;
}

} // namespace mbap

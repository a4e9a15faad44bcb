/*
 * Decides whether a Modbus TCP reply belongs to a request by comparing the two ADUs field by field
 * and stopping at the first difference. The result carries that reason and a text with the values
 * that differ.
 */
#include "link/MbapMatch.h"

#include "link/HexText.h"
#include "link/Protocol.h"

namespace mbap {

namespace {

std::string number(unsigned value)
{
    return std::to_string(value);
}

std::string functionText(const std::vector<std::uint8_t>& pdu)
{
    // An empty PDU has no function byte to read.
    return pdu.empty() ? std::string("（无）") : rtu::FormatHex(pdu[0]);
}

} // namespace

ReplyMatch matchReply(const Adu& request, const Adu& reply)
{
    if (reply.protocol != kModbusProtocol) {
        return {Mismatch::Protocol, "协议标识 " + number(reply.protocol) + " 不是 Modbus (0)"};
    }
    if (reply.transaction != request.transaction) {
        return {Mismatch::Transaction, "应答事务号 " + number(reply.transaction) +
                                           " 与请求事务号 " + number(request.transaction) +
                                           " 不符"};
    }
    if (reply.unit != request.unit) {
        return {Mismatch::Unit,
                "应答单元 " + number(reply.unit) + " 与请求单元 " + number(request.unit) + " 不符"};
    }
    // Both PDUs must hold a byte before their first is compared. A request with 03 accepts 03 or
    // 83 hexadecimal.
    const bool sameFunction =
        !reply.pdu.empty() && !request.pdu.empty() &&
        (reply.pdu[0] == request.pdu[0] || reply.pdu[0] == (request.pdu[0] | rtu::kExceptionBit));
    if (!sameFunction) {
        return {Mismatch::Function, "应答功能码 " + functionText(reply.pdu) + " 与请求功能码 " +
                                        functionText(request.pdu) + " 不符"};
    }
    return {};
}

} // namespace mbap

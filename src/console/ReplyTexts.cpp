/*
 * Turns decoded registers and reply verdicts into display text. Numbers go through QString::number
 * or arg without locale grouping, so the system's settings don't alter them.
 */
#include "console/ReplyTexts.h"

namespace console {

namespace {

// A CRC as its two bytes on the wire, low-order byte first ("FF B2").
QString crcBytes(int crc)
{
    // 0xB2FF gives FF from the low byte, then B2 from the shift; width 2 with a zero fill keeps
    // 0x05 as "05".
    return QStringLiteral("%1 %2")
        .arg(crc & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((crc >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString byteHex(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString registerText(const rtu::DecodedReply::Register& reg)
{
    if (reg.index == 0) {
        // 1234 becomes "123.4", and 0 becomes "0.0".
        return QString::number(reg.value / 10.0, 'f', 1);
    }
    return reg.value == 0xFFFF ? QStringLiteral("0") : QString::number(reg.value);
}

// False for register 0 whatever its value, and for 65535, which registerText shows as "0"; a real
// 0 in a later register does count.
bool registerCounts(const rtu::DecodedReply::Register& reg)
{
    return reg.index > 0 && reg.value != 0xFFFF;
}

QString refusalText(const rtu::ReplyVerdict& verdict)
{
    const QString expected = QString::number(verdict.expected);
    const QString received = QString::number(verdict.received);
    switch (verdict.fault) {
    case rtu::ReplyFault::None:
        return {};
    case rtu::ReplyFault::Short:
        return QStringLiteral("应答只收到 %1 个字节，应为 %2 个").arg(received, expected);
    case rtu::ReplyFault::Crc:
        // Both CRCs appear in wire order, so they can be compared with the reply's last two bytes
        // as shown.
        return QStringLiteral("应答校验码 %1 与计算值 %2 不符")
            .arg(crcBytes(verdict.received), crcBytes(verdict.expected));
    case rtu::ReplyFault::Station:
        return QStringLiteral("应答站号 %1 与请求站号 %2 不符").arg(received, expected);
    case rtu::ReplyFault::Function:
        return QStringLiteral("应答功能码 %1 与请求功能码 %2 不符").arg(received, expected);
    case rtu::ReplyFault::ByteCount:
        return QStringLiteral("应答字节数 %1 与请求应答的字节数 %2 不符").arg(received, expected);
    case rtu::ReplyFault::NotEcho:
        // The position counts from 0, so position 2 is reported as byte 3.
        return QStringLiteral("应答第 %1 个字节 %2 与所发地址修改命令的 %3 不符")
            .arg(QString::number(verdict.position + 1), byteHex(verdict.received),
                 byteHex(verdict.expected));
    case rtu::ReplyFault::AlreadyTaken:
        return QStringLiteral("本次请求的应答已处理，之后收到的字节不予解码");
    }
    return {};
}

} // namespace console

/*
 * Turns a port argument into a device path, then opens that path and sets the line to 8N1 without
 * flow control. An empty optional means the port is open and ready.
 */
#include "bus/LineOpening.h"

#include "serial/ExclusiveOpen.h"
#include "serial/PortName.h"
#include "serial/SerialErrorText.h"

#include <QRegularExpression>

namespace bus {

QString portDevice(const QString& port, const QString& programFolder)
{
    // The digits are read as decimal, so "com007" gives n = 7; three digits at most cannot
    // overflow the int.
    static const QRegularExpression numbered(QStringLiteral("^COM([0-9]{1,3})$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto match = numbered.match(port);
    if (!match.hasMatch()) {
        return port;
    }
    const int n = match.captured(1).toInt();
    if (n < 1 || n > 255) {
        return {};
    }
    return serial::portLocation(n, programFolder);
}

std::optional<serial::OpenFailure> openLine(QSerialPort& port, const QString& path, int baud,
                                            const serial::DeviceInventory& inventory,
                                            QIODevice::OpenMode mode)
{
    if (auto failed = serial::openExclusively(port, path, inventory, mode)) {
        return failed;
    }
    // The chain stops at the first setting refused, so port.error() below tells of that one.
    if (port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8) &&
        port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
        port.setFlowControl(QSerialPort::NoFlowControl)) {
        // What waited in the input (a late reply to a program that has gone,
        // noise from plugging in) would be read as the answer to the first
        // request.
        port.clear(QSerialPort::Input);
        return std::nullopt;
    }
    // The reason must be taken before clearError, which resets the error it is built from.
    serial::OpenFailure failed{serial::OpenFailure::Cause::Other, path,
                               serial::serialPortReason(port.error(), port.errorString())};
    port.clearError();
    port.close();
    return failed;
}

} // namespace bus

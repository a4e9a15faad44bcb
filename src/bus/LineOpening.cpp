#include "bus/LineOpening.h"

#include "serial/PortName.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <unistd.h>

namespace bus {

QString portDevice(const QString& port, const QString& programFolder)
{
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
    return portLocation(n, programFolder);
}

OpenFailure classifyOpenFailure(bool exists, int accessErrno, QSerialPort::SerialPortError error)
{
    if (!exists || error == QSerialPort::DeviceNotFoundError) {
        return OpenFailure::Missing;
    }
    if (accessErrno == EACCES || accessErrno == EPERM || accessErrno == EROFS) {
        return OpenFailure::Permission;
    }
    // Allowed to open, refused all the same: the lock file of another
    // program, or a device opened exclusively.
    if (error == QSerialPort::PermissionError || error == QSerialPort::ResourceError) {
        return OpenFailure::Busy;
    }
    return OpenFailure::Other;
}

std::optional<OpenError> openLine(QSerialPort& port, const QString& path, int baud)
{
    port.setPortName(path);
    if (port.open(QIODevice::ReadWrite)) {
        if (port.setBaudRate(baud) && port.setDataBits(QSerialPort::Data8) &&
            port.setParity(QSerialPort::NoParity) && port.setStopBits(QSerialPort::OneStop) &&
            port.setFlowControl(QSerialPort::NoFlowControl)) {
            return std::nullopt;
        }
        OpenError failed{OpenFailure::Other, path, port.errorString()};
        port.close();
        return failed;
    }
    const QSerialPort::SerialPortError error = port.error();
    const QString detail = port.errorString();
    port.clearError();
    // QFileInfo follows links, so a dangling COMn link counts as missing.
    const bool exists = QFileInfo::exists(path);
    const QByteArray native = QFile::encodeName(path);
    const int accessErrno = ::access(native.constData(), R_OK | W_OK) == 0 ? 0 : errno;
    return OpenError{classifyOpenFailure(exists, accessErrno, error), path, detail};
}

QString openErrorText(const OpenError& error)
{
    switch (error.kind) {
    case OpenFailure::Missing:
        return QStringLiteral("串口 %1 不存在（设备未连接，或链接指向的设备已不在）")
            .arg(error.path);
    case OpenFailure::Permission:
        return QStringLiteral("无权打开串口 %1：请把用户加入 dialout 组（sudo adduser $USER "
                              "dialout），然后重新登录")
            .arg(error.path);
    case OpenFailure::Busy:
        return QStringLiteral("串口 %1 正被其他程序占用（%2）").arg(error.path, error.detail);
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("无法打开串口 %1：%2").arg(error.path, error.detail);
}

} // namespace bus

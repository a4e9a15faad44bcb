#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

namespace bus {

// Why a line could not be opened, in the terms an operator can act on.
enum class OpenFailure
{
    Missing,    // no such device (or a link to one that is gone)
    Permission, // the user may not open the device
    Busy,       // another program holds it
    Other,
};

struct OpenError
{
    OpenFailure kind = OpenFailure::Other;
    QString path;   // the device as it was named
    QString detail; // what the system said
};

// The device a port argument names: "COMn" (any case) by the window's rule
// (an entry named COMn in the program's folder, else /dev/ttyS(n-1)), anything
// else as a device path. Empty for "COM0" and numbers past COM255.
QString portDevice(const QString& port, const QString& programFolder);

// Classifies a failed open from what was seen: whether the path leads to an
// existing entry, errno of access(path, R_OK | W_OK) (0 when allowed), and the
// error the port reported. A held lock shows up as QSerialPort's
// PermissionError although the device itself is open to the user.
OpenFailure classifyOpenFailure(bool exists, int accessErrno, QSerialPort::SerialPortError error);

// Opens `path` at `baud`, 8N1 without flow control.
std::optional<OpenError> openLine(QSerialPort& port, const QString& path, int baud);

// One line for the operator: what went wrong and what to do about it.
QString openErrorText(const OpenError& error);

} // namespace bus

#pragma once

#include "serial/DeviceInventory.h"

#include <QSerialPort>
#include <QString>

namespace serial {

// Why a port did not open, in the terms an operator can act on.
struct OpenFailure
{
    enum class Cause
    {
        None,
        NoDevice,         // the path leads to no device
        PermissionDenied, // this user may not read and write it
        Busy,             // another program holds it
        Other,            // anything else; systemText says what
    };

    Cause cause = Cause::None;
    QString path;
    // The system's reason in the window's language (see SerialErrorText.h);
    // for Cause::Busy, how the other master showed and who it is.
    QString systemText;
};

// QSerialPort reports a lock file held by another program as a permission
// error, so the cause is told from the device itself: does the path lead to a
// device, may this user open it, and only then what the open said.
// `systemText` is the reason as the operator is to read it.
OpenFailure classifyOpenFailure(const QString& path, QSerialPort::SerialPortError error,
                                const QString& systemText, const DeviceInventory& inventory);

// The reason in the operator's words; empty for Cause::None.
QString openFailureText(const OpenFailure& failure);

} // namespace serial

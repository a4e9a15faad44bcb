#pragma once

#include "serial/DeviceInventory.h"

#include <QSerialPort>
#include <QString>

#include <optional>

namespace serial {

// Whether an open line whose port reported a read or resource error is really
// gone. The port's own error cannot say: after a read that found nothing (the
// input emptied between its readable notice and its read) it reports whatever
// errno an earlier call left behind, "Resource temporarily unavailable" as
// often as not. So the line itself is asked.
struct LineState
{
    // The path that was opened (a COMn link, say) still leads to a device.
    bool pathLeadsToDevice = true;
    // The open handle could be asked about itself (POSIX); elsewhere only the
    // port's error and the system's list of ports are known.
    bool handleAsked = false;
    // What the handle reports: 0 when it is fine, else the errno that says
    // why not (EIO, ENXIO, ...).
    int handleError = 0;
};

// What the system says of the line opened at `path` whose handle is `handle`.
LineState lineStateOf(qintptr handle, const QString& path, const DeviceInventory& inventory);

// The errno that says why the line is gone, or nothing when it is still there:
// a read that found nothing, or a transient EAGAIN or EINTR, is no loss. Where
// the handle could not be asked, a resource error means the device went away,
// as Qt reports a removed device there.
std::optional<int> lostLineReason(QSerialPort::SerialPortError error, const LineState& state);

} // namespace serial

#pragma once

#include "serial/DeviceInventory.h"
#include "serial/OpenFailure.h"

#include <QSerialPort>
#include <QString>

#include <optional>

namespace serial {

// One master per device. A port is opened by the device its path leads to
// (every link followed), so Qt Serial Port's lock file, which is named after
// the path opened, names the device whatever link reached it; and, on POSIX,
// the device itself is locked (flock(2) on a descriptor of it, held until the
// port closes), which binds root as much as anyone, unlike the exclusive
// mode of the tty (TIOCEXCL, which Qt sets and root passes). Windows opens a
// serial port for one program by itself.

// The device `path` leads to; `path` itself when it leads nowhere (opening
// it then fails as it should) or on Windows, where COMn is the device.
QString devicePathOf(const QString& path);

// Opens `port` for reading and writing (or as `mode` says: reading only, for
// a program that only listens) on the device `path` leads to, for this
// program alone. When it fails, why, told as classifyOpenFailure tells it
// (the path named is `path`, as the operator chose it); a device another
// master holds is Cause::Busy, with who holds it where a lock file says.
std::optional<OpenFailure> openExclusively(QSerialPort& port, const QString& path,
                                           const DeviceInventory& inventory,
                                           QIODevice::OpenMode mode = QIODevice::ReadWrite);

} // namespace serial

#pragma once

#include "serial/OpenFailure.h"

#include <QSerialPort>
#include <QString>

#include <optional>

namespace bus {

// The device a port argument names: "COMn" (any case) by the window's rule
// (an entry named COMn in the program's folder, else /dev/ttyS(n-1)), anything
// else as a device path. Empty for "COM0" and numbers past COM255.
QString portDevice(const QString& port, const QString& programFolder);

// Opens the device `path` leads to at `baud`, 8N1 without flow control, for
// this program alone (see serial/ExclusiveOpen.h), for reading and writing
// or as `mode` says. When it fails, why, told from the device as the window
// tells it (openFailureText gives the words).
std::optional<serial::OpenFailure>
openLine(QSerialPort& port, const QString& path, int baud,
         const serial::DeviceInventory& inventory = serial::systemInventory(),
         QIODevice::OpenMode mode = QIODevice::ReadWrite);

} // namespace bus

#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace serial {

// What the system knows of a USB serial adapter (from QSerialPortInfo).
struct UsbFacts
{
    QString device; // /dev/ttyUSB0 (on Windows the port name, COM5)
    QString description;
    QString manufacturer;
    QString serialNumber;
    quint16 vendorId = 0;
    quint16 productId = 0;
};

// The machine's serial devices, as the port list and the component ask about
// them. Production reads the real machine (systemInventory); a test gives
// functions of its own, as it gives its own folder for the COMn entries.
struct DeviceInventory
{
    // Whether `path` leads to an existing entry (links are followed).
    std::function<bool(const QString& path)> exists;
    // The absolute path a symbolic link points to (one step); empty for
    // anything that is not a link.
    std::function<QString(const QString& path)> linkTarget;
    // The device `path` finally leads to, every link followed; empty when it
    // leads nowhere.
    std::function<QString(const QString& path)> resolved;
    // Whether this user may open `path` for reading and writing.
    std::function<bool(const QString& path)> accessible;
    // The USB serial adapters attached now.
    std::function<std::vector<UsbFacts>()> usbAdapters;
};

// The real machine. On Windows a path is a native port name (COMn): it exists
// when the system lists that port, it is never a link, and whether it may be
// opened is only known by opening it (accessible is always true there).
DeviceInventory systemInventory();

} // namespace serial

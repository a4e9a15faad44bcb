/*
 * Builds the DeviceInventory that asks the real system. Each function queries it afresh when
 * called, so a device plugged in later shows up on the next call. On Windows the answers come from
 * the list of serial ports; elsewhere paths are checked in the file system, and the port list
 * supplies the USB adapters.
 */
#include "serial/DeviceInventory.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace serial {

namespace {

#ifdef Q_OS_WIN
bool listed(const QString& name)
{
    const auto ports = QSerialPortInfo::availablePorts();
    return std::any_of(ports.begin(), ports.end(), [&](const QSerialPortInfo& info) {
        // Case is ignored, so "com5" finds COM5.
        return info.portName().compare(name, Qt::CaseInsensitive) == 0;
    });
}
#endif

std::vector<UsbFacts> attachedAdapters()
{
    std::vector<UsbFacts> adapters;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // A port without a USB vendor id, such as a built-in UART, is left out.
        if (!info.hasVendorIdentifier()) {
            continue;
        }
#ifdef Q_OS_WIN
        const QString device = info.portName();
#else
        // The full path, /dev/ttyUSB0 rather than ttyUSB0, is the form the path functions below
        // work on.
        const QString device = info.systemLocation();
#endif
        adapters.push_back({device, info.description(), info.manufacturer(), info.serialNumber(),
                            info.vendorIdentifier(),
                            info.hasProductIdentifier() ? info.productIdentifier() : quint16(0)});
    }
    return adapters;
}

} // namespace

DeviceInventory systemInventory()
{
    DeviceInventory inventory;
    inventory.usbAdapters = attachedAdapters;
#ifdef Q_OS_WIN
    inventory.exists = listed;
    inventory.linkTarget = [](const QString&) { return QString(); };
    inventory.resolved = [](const QString& path) { return listed(path) ? path : QString(); };
    inventory.accessible = [](const QString&) { return true; };
#else
    inventory.exists = [](const QString& path) { return QFileInfo::exists(path); };
    inventory.linkTarget = [](const QString& path) {
        const QFileInfo entry(path);
        return entry.isSymLink() ? entry.symLinkTarget() : QString();
    };
    inventory.resolved = [](const QString& path) { return QFileInfo(path).canonicalFilePath(); };
    inventory.accessible = [](const QString& path) {
        // access() follows links and needs both permissions; a missing path gives false too.
        return ::access(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(),
                        R_OK | W_OK) == 0;
    };
#endif
    return inventory;
}

} // namespace serial

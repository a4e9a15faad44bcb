#pragma once

#include "serial/DeviceInventory.h"

#include <QString>

#include <optional>
#include <vector>

namespace serial {

// Where one entry of the port list leads, as far as the machine can tell.
struct PortFacts
{
    int number = 0;   // n of COMn
    QString location; // what opening COMn opens (see portLocation)
    QString link;     // where that entry points when it is a link; empty otherwise
    QString device;   // the device it finally leads to; empty when none
    bool exists = false;
    bool accessible = false;
    std::optional<UsbFacts> usb; // when the device is a USB serial adapter
};

// COM1 .. COM<count>, looked up in `folder` as the component does, the
// inventory asked once for its adapters.
std::vector<PortFacts> describePorts(int count, const QString& folder,
                                     const DeviceInventory& inventory);

// The entry's tooltip: what opening it opens, whether the device is there, and
// for a USB adapter what the system knows of it (marked 已连接).
QString portTooltip(const PortFacts& facts);

} // namespace serial

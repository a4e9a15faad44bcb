/*
 * Looks up where numbered ports lead and turns one such record into tooltip lines. Each number
 * becomes a location, the inventory is asked about that location, and a USB adapter is joined to a
 * port by its resolved device path. The tooltip reads only the record, so it shows the state at
 * the time of the lookup.
 */
#include "serial/PortFacts.h"

#include "serial/PortName.h"

#include <QStringList>

namespace serial {

std::vector<PortFacts> describePorts(int count, const QString& folder,
                                     const DeviceInventory& inventory)
{
    const std::vector<UsbFacts> adapters = inventory.usbAdapters();
    std::vector<PortFacts> ports;
    for (int n = 1; n <= count; ++n) {
        PortFacts facts;
        facts.number = n;
        facts.location = portLocation(n, folder);
        facts.link = inventory.linkTarget(facts.location);
        facts.exists = inventory.exists(facts.location);
        // When the device is missing, these fields keep their defaults, so accessible == false
        // says something about rights only while exists is true. The link is filled in either way.
        if (facts.exists) {
            facts.device = inventory.resolved(facts.location);
            facts.accessible = inventory.accessible(facts.location);
            for (const UsbFacts& adapter : adapters) {
                // Two empty paths would compare equal, hence the first test. If several adapters
                // name the same device, the last one stays.
                if (!facts.device.isEmpty() && adapter.device == facts.device) {
                    facts.usb = adapter;
                }
            }
        }
        ports.push_back(facts);
    }
    return ports;
}

QString portTooltip(const PortFacts& facts)
{
    QStringList lines;
    lines << QStringLiteral("COM%1 打开的是 %2").arg(QString::number(facts.number), facts.location);
    if (!facts.link.isEmpty()) {
        lines << QStringLiteral("链接指向 %1").arg(facts.link);
    }
    if (!facts.exists) {
        lines << QStringLiteral("设备不存在");
        // Leaves before the access line, since accessible is false here too and the advice on
        // rights would not apply.
        return lines.join(QLatin1Char('\n'));
    }
    // Left out when an earlier line has named the same path, as when link and device are both
    // /dev/ttyUSB0.
    if (!facts.device.isEmpty() && facts.device != facts.location && facts.device != facts.link) {
        lines << QStringLiteral("即设备 %1").arg(facts.device);
    }
    if (facts.usb) {
        const UsbFacts& usb = *facts.usb;
        lines << QStringLiteral("已连接：USB 串口适配器");
        const std::pair<QString, QString> fields[] = {
            {QStringLiteral("描述"), usb.description},
            {QStringLiteral("制造商"), usb.manufacturer},
            {QStringLiteral("序列号"), usb.serialNumber},
        };
        for (const auto& [name, value] : fields) {
            if (!value.isEmpty()) {
                lines << QStringLiteral("%1：%2").arg(name, value);
            }
        }
        // Padded to four hex digits: 0x403 is shown as 0403.
        lines << QStringLiteral("USB 厂商:产品 %1:%2")
                     .arg(usb.vendorId, 4, 16, QLatin1Char('0'))
                     .arg(usb.productId, 4, 16, QLatin1Char('0'));
    } else {
        lines << QStringLiteral("设备存在");
    }
    if (!facts.accessible) {
        lines << QStringLiteral("当前用户无权读写它：请加入 dialout 组，然后注销并重新登录");
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace serial

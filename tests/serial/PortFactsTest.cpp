/*
 * Checks how COM numbers are traced to devices and how the result is worded for the user.
 * Hand-made facts go through portTooltip and the whole text is compared; then describePorts
 * derives such facts from COM links in a temporary folder. FakeMachine supplies the devices,
 * adapters and refused permissions there, so the outcome does not hang on what is plugged in. A
 * last test, left out on Windows, asks systemInventory about real links instead.
 */
#include "serial/PortFacts.h"

#include "PseudoTerminal.h"
#include "support/FakeMachine.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const serial::UsbFacts ftdi{QStringLiteral("/dev/ttyUSB0"),
                            QStringLiteral("FT232R USB UART"),
                            QStringLiteral("FTDI"),
                            QStringLiteral("A10KX3ZQ"),
                            0x0403,
                            0x6001};
const QString byId =
    QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3ZQ-if00-port0");

struct TipCase
{
    const char* name;
    serial::PortFacts facts;
    QString tip;
};

void PrintTo(const TipCase& c, std::ostream* out)
{
    *out << c.name;
}

class PortTooltip : public ::testing::TestWithParam<TipCase>
{
};

TEST_P(PortTooltip, SaysWhatOpeningTheEntryOpens)
{
    EXPECT_EQ(serial::portTooltip(GetParam().facts), GetParam().tip);
}

// Facts are listed as number, location, link, device, exists, accessible and usb. In these rows
// the final device gets a line of its own only when it differs from the link's target: LinkToPty
// has /dev/pts/3 for both and omits it, LinkToUsbAdapter shows /dev/ttyUSB0 behind the by-id name.
// With an adapter, "connected" takes the place of "device exists", empty names drop their lines,
// and the ids print as four lower-case hex digits, 0x0403 as 0403.
INSTANTIATE_TEST_SUITE_P(
    Entries, PortTooltip,
    ::testing::Values(
        TipCase{"LinkToPty",
                {4, "/opt/wx/COM4", "/dev/pts/3", "/dev/pts/3", true, true, {}},
                "COM4 打开的是 /opt/wx/COM4\n链接指向 /dev/pts/3\n设备存在"},
        TipCase{"LinkToUsbAdapter",
                {4, "/opt/wx/COM4", byId, "/dev/ttyUSB0", true, true, ftdi},
                "COM4 打开的是 /opt/wx/COM4\n链接指向 " + byId +
                    "\n即设备 /dev/ttyUSB0\n已连接：USB 串口适配器\n描述：FT232R USB UART\n"
                    "制造商：FTDI\n序列号：A10KX3ZQ\nUSB 厂商:产品 0403:6001"},
        TipCase{"UsbAdapterWithoutNamesNorPermission",
                {2, "/dev/ttyS1", "", "/dev/ttyS1", true, false,
                 serial::UsbFacts{"/dev/ttyS1", "", "", "", 0x1a86, 0x7523}},
                "COM2 打开的是 /dev/ttyS1\n已连接：USB 串口适配器\nUSB 厂商:产品 1a86:7523\n"
                "当前用户无权读写它：请加入 dialout 组，然后注销并重新登录"},
        TipCase{"DanglingLink",
                {7, "/opt/wx/COM7", byId, "", false, false, {}},
                "COM7 打开的是 /opt/wx/COM7\n链接指向 " + byId + "\n设备不存在"},
        TipCase{"NoLinkSerialPortPresent",
                {1, "/dev/ttyS0", "", "/dev/ttyS0", true, true, {}},
                "COM1 打开的是 /dev/ttyS0\n设备存在"},
        TipCase{"NoLinkSerialPortAbsent",
                {16, "/dev/ttyS15", "", "", false, false, {}},
                "COM16 打开的是 /dev/ttyS15\n设备不存在"}),
    [](const auto& info) { return std::string(info.param.name); });

// The facts come from the entries in the program's folder, as the component
// resolves them, and from the inventory for everything beyond.
class PortFactsInFolder : public ::testing::Test
{
protected:
    QString entry(int n) const
    {
        return QDir(folder.path()).filePath(QStringLiteral("COM%1").arg(n));
    }

    // Makes the link on disk and tells the fake machine of the same one; the two must agree, since
    // describePorts is given both the folder and the inventory.
    void link(int n, const QString& target)
    {
        ASSERT_TRUE(QFile::link(target, entry(n)));
        machine.links[entry(n)] = target;
    }

    QTemporaryDir folder;
    FakeMachine machine;
};

TEST_F(PortFactsInFolder, FollowLinksToDevicesAndMarkTheAdapter)
{
    PseudoTerminal pty;
    const QString slave = QString::fromStdString(pty.slavePath());
    link(1, slave);
    machine.devices.insert(slave);
    link(2, byId);
    // Second hop: entry 2 leads to the by-id name and that to /dev/ttyUSB0, the path ftdi carries.
    machine.links[byId] = QStringLiteral("/dev/ttyUSB0");
    machine.devices.insert(QStringLiteral("/dev/ttyUSB0"));
    machine.adapters.push_back(ftdi);
    link(3, QStringLiteral("/dev/serial/by-id/usb-gone-if00-port0"));
    // Entries 4 and 5 get no link and fall back to /dev/ttyS3 and /dev/ttyS4, one below the COM
    // number. The first is present but denied, which tells existing from accessible; the second is
    // absent.
    machine.devices.insert(QStringLiteral("/dev/ttyS3"));
    machine.denied.insert(QStringLiteral("/dev/ttyS3"));

    const auto ports = serial::describePorts(5, folder.path(), machine.inventory());
    ASSERT_EQ(ports.size(), 5U);

    EXPECT_EQ(ports[0].location, entry(1));
    EXPECT_EQ(ports[0].device, slave);
    EXPECT_TRUE(ports[0].exists);
    EXPECT_FALSE(ports[0].usb);

    EXPECT_EQ(ports[1].link, byId);
    EXPECT_EQ(ports[1].device, "/dev/ttyUSB0");
    ASSERT_TRUE(ports[1].usb);
    EXPECT_EQ(ports[1].usb->serialNumber, "A10KX3ZQ");
    EXPECT_TRUE(serial::portTooltip(ports[1]).contains("已连接"));

    EXPECT_EQ(ports[2].location, entry(3)) << "a dangling link still names the user's device";
    EXPECT_FALSE(ports[2].exists);
    EXPECT_EQ(serial::portTooltip(ports[2]),
              "COM3 打开的是 " + entry(3) +
                  "\n链接指向 /dev/serial/by-id/usb-gone-if00-port0\n设备不存在");

    EXPECT_EQ(ports[3].location, "/dev/ttyS3");
    EXPECT_TRUE(ports[3].exists);
    EXPECT_FALSE(ports[3].accessible);
    EXPECT_EQ(ports[4].location, "/dev/ttyS4");
    EXPECT_FALSE(ports[4].exists);
    for (int i : {0, 2, 3, 4}) {
        EXPECT_FALSE(serial::portTooltip(ports[static_cast<std::size_t>(i)]).contains("已连接"))
            << i;
    }
}

#ifndef Q_OS_WIN
// The real machine's inventory on entries of a temporary folder: a link to a
// live pty and one whose target has gone.
TEST_F(PortFactsInFolder, SystemInventoryFollowsRealLinks)
{
    // Held by pointer so that the terminal can be closed before the test ends.
    auto pty = std::make_unique<PseudoTerminal>();
    const QString slave = QString::fromStdString(pty->slavePath());
    pty->linkAs(entry(1).toStdString());
    // Made straight with QFile, as the fake machine has no part here; nothing called "nowhere" is
    // ever created.
    ASSERT_TRUE(QFile::link(QDir(folder.path()).filePath("nowhere"), entry(2)));

    const serial::DeviceInventory real = serial::systemInventory();
    EXPECT_TRUE(real.exists(entry(1)));
    EXPECT_EQ(real.linkTarget(entry(1)), slave);
    EXPECT_EQ(real.resolved(entry(1)), slave);
    EXPECT_FALSE(real.exists(entry(2)));
    EXPECT_EQ(real.linkTarget(entry(2)), QDir(folder.path()).filePath("nowhere"));
    // A dangling link still has a target but resolves to an empty path, not to the missing name.
    EXPECT_EQ(real.resolved(entry(2)), "");
    EXPECT_FALSE(real.exists(entry(3)));

    pty.reset(); // the pty goes, and its link with it
    EXPECT_FALSE(real.exists(entry(1)));
}
#endif

} // namespace

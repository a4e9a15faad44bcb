/*
 * Checks what the window tells about the devices behind its serial ports. The first test opens the
 * port list over a faked machine and reads the tooltip of each entry, then changes the machine and
 * opens the list again. The parameterised test makes the real opening of COM4 fail in a chosen way
 * before the window starts, then looks for the same reason on the red lamp and in the message's
 * details.
 */
#include "WindowFixture.h"

#include "console/MessageTexts.h"
#include "serial/OpenFailure.h"
#include "support/FakeMachine.h"

#include <QAbstractItemView>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries count from zero, so index 3 is COM4.
QString entryTip(QComboBox* combo, int index)
{
    return combo->itemData(index, Qt::ToolTipRole).toString();
}

// The port list says where each entry leads, read from the machine when the
// list is opened.
TEST_F(WindowTest, OpeningThePortListDescribesEachEntry)
{
    writeCommSet("4,9600\r\n");
    PseudoTerminal& line = linkPort(4);
    const QString com4 = QDir(folder.path()).filePath("COM4");
    const QString slave = QString::fromStdString(line.slavePath());
    openWindow();
    auto* combo = control<QComboBox>("Combo1");

    FakeMachine machine;
    machine.links[com4] = slave;
    // COM4 leads to a device that exists and so does COM1 with /dev/ttyS0, while /dev/ttyS1 is
    // left out to make COM2 the missing one.
    machine.devices.insert(slave);
    machine.devices.insert("/dev/ttyS0");
    window->comm().setDeviceInventory(machine.inventory());
    EXPECT_TRUE(entryTip(combo, 3).isEmpty()) << "nothing is read before the list opens";

    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000));
    EXPECT_EQ(entryTip(combo, 0), "COM1 打开的是 /dev/ttyS0\n设备存在");
    EXPECT_EQ(entryTip(combo, 1), "COM2 打开的是 /dev/ttyS1\n设备不存在");
    EXPECT_EQ(entryTip(combo, 3), "COM4 打开的是 " + com4 + "\n链接指向 " + slave + "\n设备存在");
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_EQ(combo->itemText(i), QStringLiteral("COM%1").arg(i + 1));
        // The hint is repeated as the accessible description, and the visible text stays the bare
        // port name.
        EXPECT_EQ(combo->itemData(i, Qt::AccessibleDescriptionRole).toString(), entryTip(combo, i));
    }
    combo->hidePopup();

    // An adapter plugged in meanwhile shows the next time the list opens.
    machine.devices.insert("/dev/ttyUSB0");
    // COM2 opens /dev/ttyS1, so this link is what makes its entry lead to the adapter.
    machine.links["/dev/ttyS1"] = "/dev/ttyUSB0";
    machine.adapters.push_back(
        {"/dev/ttyUSB0", "USB-Serial Controller", "Prolific", "", 0x067b, 0x2303});
    window->comm().setDeviceInventory(machine.inventory());
    // Alt+Down opens the list from the keyboard, so the hints must be refreshed on this way in as
    // well as through showPopup() called directly.
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000));
    EXPECT_TRUE(entryTip(combo, 1).contains("已连接：USB 串口适配器"));
    EXPECT_TRUE(entryTip(combo, 1).contains("067b:2303"));
    EXPECT_FALSE(entryTip(combo, 3).contains("已连接"));
    combo->hidePopup();
    EXPECT_TRUE(boxes.empty());
}

struct FailureCase
{
    const char* name;
    serial::OpenFailure::Cause cause;
    // A part of the reason that has to occur in it, not the whole text.
    const char* says;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class PortNotOpened : public WindowTest, public ::testing::WithParamInterface<FailureCase>
{
};

// The designed message stays exactly as it is; the reason goes into its
// detailed text and the red lamp's tooltip.
TEST_P(PortNotOpened, TheReasonIsInTheDetailAndOnTheRedLamp)
{
    const FailureCase& c = GetParam();
    writeCommSet("4,9600\r\n");
    const QString com4 = QDir(folder.path()).filePath("COM4");
    // Declared outside the switch so that the second port object keeps the device open while the
    // window tries it.
    std::unique_ptr<serial::MSComm> holder;
    switch (c.cause) {
    case serial::OpenFailure::Cause::NoDevice:
        // A link whose target does not exist. Each of these set-ups has to be done before
        // openWindow(), which makes the attempt to open the port.
        ASSERT_TRUE(QFile::link("/dev/serial/by-id/usb-none-if00-port0", com4));
        break;
    case serial::OpenFailure::Cause::Busy:
        linkPort(4);
        holder = std::make_unique<serial::MSComm>();
        holder->setPortFolder(folder.path());
        holder->setCommPort(4);
        ASSERT_TRUE(holder->setPortOpen(true));
        break;
    case serial::OpenFailure::Cause::PermissionDenied:
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root opens a device without permissions; "
                            "OpenFailureOnMachine.DeviceWithoutPermission opens it as nobody";
        }
        ASSERT_EQ(::chmod(linkPort(4).slavePath().c_str(), 0), 0);
        break;
    // A cause without a set-up of its own fails here instead of running against an ordinary port.
    default:
        FAIL();
    }
    openWindow();
    ASSERT_FALSE(window->comm().PortOpen());
    EXPECT_EQ(window->comm().openFailure().cause, c.cause);
    const QString reason = serial::openFailureText(window->comm().openFailure());
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.says))) << reason.toStdString();
    // Only a device that does not exist is waited for.
    const bool awaited = c.cause == serial::OpenFailure::Cause::NoDevice;
    EXPECT_EQ(window->comm().watchingForLine(), awaited);
    // The extra line promises automatic opening, so it belongs to the one cause that is watched
    // for.
    const QString said = awaited ? reason + "\n设备接上后自动打开。" : reason;
    EXPECT_EQ(control<QLabel>("imgNotConnected")->toolTip(), MessageTexts::lampTip + "\n" + said);
    EXPECT_TRUE(boxes.empty()) << "the designed start-up says nothing";

    click("comDoOnce");
    ASSERT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    // The details carry the same text as the lamp's tooltip, without the lamp's own first line.
    EXPECT_EQ(boxes[0].detail, said);
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");

    // Closes the second port object and so frees the device; for the other causes the pointer is
    // empty and nothing happens.
    holder.reset();
    if (c.cause == serial::OpenFailure::Cause::Busy) {
        // Choosing COM4 again makes the window retry, and success removes the reason from the
        // tooltip.
        pick("Combo1", 3);
        EXPECT_TRUE(window->comm().PortOpen()) << "free again";
        EXPECT_EQ(control<QLabel>("imgNotConnected")->toolTip(), MessageTexts::lampTip);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PortNotOpened,
    ::testing::Values(FailureCase{"NoDevice", serial::OpenFailure::Cause::NoDevice, "设备不存在"},
                      FailureCase{"Busy", serial::OpenFailure::Cause::Busy, "正被其他程序占用"},
                      FailureCase{"PermissionDenied", serial::OpenFailure::Cause::PermissionDenied,
                                  "dialout"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

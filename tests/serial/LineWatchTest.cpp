/*
 * Follows the component through the loss and return of its device. The fixture opens COM7 on a
 * pseudo-terminal behind a link, and the tests pull it, plug in a new one and wait on signals
 * while the event loop runs. Two kinds of waiting are told apart: a line lost while open comes
 * back with lineRegained, a device missing when its port was opened arrives with lineAppeared. The
 * counted inventory lookups show that the component keeps looking in between.
 */
#include "serial/CommEvents.h"
#include "serial/MSComm.h"

#include "PseudoTerminal.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The component open as COM7 on a pty, the test pulling the line away (the
// far end closes, the link goes) and plugging a fresh one in at the same link.
class LineWatch : public ::testing::Test
{
protected:
    // The inventory, folder, port and settings are all in place before the port opens. The
    // threshold of 3 is set afterwards, and the tests expect it to survive a reopening.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        plugIn();
        // The machine as it is, every look for a device counted.
        serial::DeviceInventory inventory = serial::systemInventory();
        // The init-capture copies the original function before the member is replaced. Calling
        // inventory.exists from inside the lambda by reference would make it call itself.
        inventory.exists = [this, exists = inventory.exists](const QString& path) {
            ++looks;
            return exists(path);
        };
        comm.setDeviceInventory(inventory);
        comm.setPortFolder(folder.path());
        ASSERT_TRUE(comm.setCommPort(7));
        ASSERT_TRUE(comm.setSettings("19200,N,8,1"));
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
        comm.setRThreshold(3);
    }

    QString linkPath() const { return QDir(folder.path()).filePath("COM7"); }

    void plugIn()
    {
        line = std::make_unique<PseudoTerminal>();
        line->linkAs(linkPath().toStdString());
    }

    // The loss is noticed through the event loop, so the helper waits until the port reads as
    // closed. A failed assertion here leaves only this helper, not the calling test.
    void pull()
    {
        line.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !comm.PortOpen(); }, 5000));
    }

    QTemporaryDir folder;
    std::unique_ptr<PseudoTerminal> line;
    int looks = 0;
    // Declared last and so destroyed first, while the counter its inventory lambda increments and
    // the terminal it has open still exist.
    serial::MSComm comm;
};

TEST_F(LineWatch, ReopensTheSamePathWithTheSameSettingsOnceItIsBack)
{
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    QSignalSpy lost(&comm, &serial::MSComm::lineLost);
    QSignalSpy regained(&comm, &serial::MSComm::lineRegained);
    pull();
    ASSERT_EQ(lost.count(), 1);
    EXPECT_FALSE(lost.at(0).at(0).toString().isEmpty()) << "the system's word for it";
    // The event itself comes through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::DeviceLost);
    EXPECT_TRUE(comm.watchingForLine());

    // Away for two looks: nothing happens meanwhile.
    const int looked = looks;
    // Waiting for two more lookups, not for a fixed time, proves the watch really ran while the
    // device was away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks >= looked + 2; }, 3000));
    EXPECT_EQ(regained.count(), 0);
    EXPECT_EQ(events.count(), 1) << "one event for the loss, however long it lasts";
    EXPECT_FALSE(comm.PortOpen());

    plugIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return regained.count() == 1; }, 1500));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_FALSE(comm.watchingForLine());
    EXPECT_EQ(line->lineRate(), 19200);
    EXPECT_EQ(comm.RThreshold(), 3);

    // Three bytes just reach the threshold of 3, so a single Receive event shows that the reopened
    // port still applies it.
    line->write(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 2; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::Receive);
    EXPECT_EQ(comm.Input(), QByteArray("\x01\x02\x03"));
    EXPECT_EQ(lost.count(), 1);
}

// A watch belongs to one port and ends when the operator closes that port or moves on to another.
// Separate spies on both signals show which device was opened.
TEST_F(LineWatch, StopsWhenThePortIsClosedOrAnotherIsChosen)
{
    QSignalSpy regained(&comm, &serial::MSComm::lineRegained);
    QSignalSpy appeared(&comm, &serial::MSComm::lineAppeared);
    pull();
    ASSERT_TRUE(comm.watchingForLine());
    // The port already reads as closed after the loss, yet closing it again still has an effect:
    // it ends the watch.
    comm.setPortOpen(false);
    EXPECT_FALSE(comm.watchingForLine()) << "closed on purpose";

    plugIn();
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    pull();
    ASSERT_TRUE(comm.watchingForLine());
    ASSERT_TRUE(comm.setCommPort(8));
    EXPECT_FALSE(comm.setPortOpen(true)) << "no COM8 here";
    EXPECT_TRUE(comm.watchingForMissingDevice()) << "COM8 is watched for now, COM7 no more";

    // COM7 comes back, and COM8 is plugged in: the watch opens COM8.
    plugIn();
    // COM7 is back before COM8 exists, so a watch still tied to COM7 would have had its chance to
    // reopen it.
    PseudoTerminal com8;
    com8.linkAs(QDir(folder.path()).filePath("COM8").toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return appeared.count() == 1; }, 3000));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_FALSE(comm.watchingForLine());
    EXPECT_EQ(com8.lineRate(), 19200) << "with the settings it was given";
    EXPECT_EQ(regained.count(), 0) << "COM7 is not reopened behind the operator's back";
}

// A device that did not exist when its port was opened is opened once it
// appears; one that another program holds is left alone.
TEST_F(LineWatch, APortWhoseDeviceIsMissingIsOpenedWhenItAppears)
{
    QSignalSpy appeared(&comm, &serial::MSComm::lineAppeared);
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    // Closing before the terminal goes makes this a device missing at opening and not a lost line.
    comm.setPortOpen(false);
    line.reset();
    EXPECT_FALSE(comm.setPortOpen(true));
    EXPECT_EQ(comm.openFailure().cause, serial::OpenFailure::Cause::NoDevice);
    EXPECT_TRUE(comm.watchingForMissingDevice());

    plugIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return appeared.count() == 1; }, 3000));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.RThreshold(), 3);
    line->write(std::vector<std::uint8_t>{1, 2, 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::Receive)
        << "no event of its own for the appearance";

    // The component gives up COM7 first so that the second one can take it. The device then exists
    // but is held, which must give Busy and start no watch.
    comm.setPortOpen(false);
    serial::MSComm holder;
    holder.setPortFolder(folder.path());
    ASSERT_TRUE(holder.setCommPort(7));
    ASSERT_TRUE(holder.setPortOpen(true));
    EXPECT_FALSE(comm.setPortOpen(true));
    EXPECT_EQ(comm.openFailure().cause, serial::OpenFailure::Cause::Busy);
    EXPECT_FALSE(comm.watchingForLine()) << "a busy port is not waited for";
}

// A failed attempt to open does not turn the lost line into a merely missing device: its return is
// still announced by lineRegained.
TEST_F(LineWatch, OpeningTheLostPortWhileItIsAwayKeepsWatching)
{
    QSignalSpy regained(&comm, &serial::MSComm::lineRegained);
    pull();
    EXPECT_FALSE(comm.setPortOpen(true));
    EXPECT_EQ(comm.openFailure().cause, serial::OpenFailure::Cause::NoDevice);
    EXPECT_TRUE(comm.watchingForLine());
    plugIn();
    ASSERT_TRUE(QTest::qWaitFor([&] { return regained.count() == 1; }, 1500));
    EXPECT_TRUE(comm.PortOpen());
}

} // namespace

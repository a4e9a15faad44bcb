#include "serial/CommEvents.h"
#include "serial/MSComm.h"

#include "CommOnPty.h"
#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The component on COM7 of a folder, and a second owner that opens the same
// device by its path while the component has given the line up.
using LineHandover = CommOnPty;

TEST_F(LineHandover, ReleasedLineIsFreeForAnotherOwnerAndComesBackAsItWas)
{
    ASSERT_TRUE(comm.setPortOpen(true));
    comm.setRThreshold(4);
    QSignalSpy events(&comm, &serial::MSComm::OnComm);

    comm.releaseLine();
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_TRUE(comm.lineReleased());

    {
        QSerialPort other(QString::fromStdString(line.linkPath()));
        ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
        ASSERT_TRUE(other.setBaudRate(4800));
        EXPECT_EQ(line.lineRate(), 4800);
        send("\x11\x22\x33\x44\x55");
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.bytesAvailable() >= 5; }, 2000));
    }
    EXPECT_EQ(events.count(), 0) << "bytes for the other owner raise nothing here";

    ASSERT_TRUE(comm.reclaimLine()) << comm.openError().toStdString();
    EXPECT_FALSE(comm.lineReleased());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.CommPort(), 7);
    EXPECT_EQ(comm.Settings(), "9600,N,8,1");
    EXPECT_EQ(line.lineRate(), 9600) << "the line runs at the component's rate again";
    EXPECT_EQ(comm.RThreshold(), 4);
    EXPECT_EQ(comm.InBufferCount(), 0);

    send("\x01\x02\x03\x04");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::Receive);
    EXPECT_EQ(comm.Input(), QByteArray("\x01\x02\x03\x04"));
}

TEST_F(LineHandover, PortClosedWhenReleasedStaysClosed)
{
    comm.setRThreshold(11);
    comm.releaseLine();
    EXPECT_TRUE(comm.lineReleased());
    EXPECT_TRUE(comm.reclaimLine());
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.RThreshold(), 11);
}

TEST_F(LineHandover, SecondReleaseKeepsTheFirstRecordAndReclaimWithoutReleaseDoesNothing)
{
    EXPECT_TRUE(comm.reclaimLine());
    EXPECT_FALSE(comm.PortOpen());

    ASSERT_TRUE(comm.setPortOpen(true));
    comm.releaseLine();
    comm.releaseLine(); // the port is closed now; the record still says open
    ASSERT_TRUE(comm.reclaimLine());
    EXPECT_TRUE(comm.PortOpen());
}

// The device went away while the other owner had the line: taking it back
// fails with the reason, and the line is lost as if it had gone while open
// here: reported once, watched for at the path it was open at, and reopened
// as it was once it is back.
TEST_F(LineHandover, ADeviceThatVanishedWhileReleasedIsALostLine)
{
    ASSERT_TRUE(comm.setPortOpen(true));
    comm.setRThreshold(4);
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    QSignalSpy lost(&comm, &serial::MSComm::lineLost);
    QSignalSpy regained(&comm, &serial::MSComm::lineRegained);
    comm.releaseLine();
    const std::string path = line.linkPath();
    QFile::remove(QString::fromStdString(path));

    EXPECT_FALSE(comm.reclaimLine());
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(comm.lineReleased());
    EXPECT_FALSE(comm.openError().isEmpty());
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString(), serial::openFailureText(comm.openFailure()))
        << "why, in the window's words";
    EXPECT_TRUE(comm.watchingForLine());
    EXPECT_FALSE(comm.watchingForMissingDevice());
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::DeviceLost);

    line.linkAs(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return regained.count() == 1; }, 3000));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.RThreshold(), 4);
    EXPECT_EQ(line.lineRate(), 9600);
    EXPECT_EQ(lost.count(), 1);
}

} // namespace

#include "bus/LineOpening.h"
#include "serial/MSComm.h"
#include "serial/OpenFailure.h"

#include "CommOnPty.h"
#include "cli/CliRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Cause = serial::OpenFailure::Cause;

// One device, two names: COM7 of the folder (a link) and the pty it leads
// to. Whoever opens it first holds it, whatever name either side uses and
// whether or not the second one is root (these tests run as root as readily
// as not; root passes the tty's exclusive mode, not the device's lock).
class OneMaster : public CommOnPty
{
protected:
    QString link() const { return QString::fromStdString(line.linkPath()); }
    QString target() const { return QString::fromStdString(line.slavePath()); }

    static void expectHeld(const std::optional<serial::OpenFailure>& failure, const QString& named)
    {
        ASSERT_TRUE(failure.has_value()) << "opened a line another master holds";
        EXPECT_EQ(failure->cause, Cause::Busy) << failure->systemText.toStdString();
        EXPECT_EQ(failure->path, named);
        const QString text = serial::openFailureText(*failure);
        EXPECT_TRUE(text.contains("被其他程序占用")) << text.toStdString();
        EXPECT_FALSE(failure->systemText.isEmpty()) << "and why";
    }

    // What an ordinary user (nobody) gets for COM7 while the line is held.
    Cause causeForAnOrdinaryUser()
    {
        if (::geteuid() != 0) {
            serial::MSComm other;
            other.setPortFolder(folder.path());
            other.setCommPort(7);
            return other.setPortOpen(true) ? Cause::None : other.openFailure().cause;
        }
        QProcess child;
        child.start(WX_OPEN_AS_USER, {folder.path(), "7", "65534"});
        EXPECT_TRUE(child.waitForFinished(30000));
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        return lines.value(0).toInt() < 0 ? Cause::None : static_cast<Cause>(lines[0].toInt());
    }
};

TEST_F(OneMaster, TheTargetOfAHeldLinkIsRefusedAndTheReasonSaysWho)
{
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    QSerialPort second;
    const auto failure = bus::openLine(second, target(), 9600);
    expectHeld(failure, target());
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(failure->systemText.contains(QString::number(QCoreApplication::applicationPid())))
        << failure->systemText.toStdString() << " names the process that holds it";
    EXPECT_TRUE(comm.PortOpen());
}

TEST_F(OneMaster, ALinkToAHeldTargetIsRefused)
{
    QSerialPort first;
    ASSERT_FALSE(bus::openLine(first, target(), 9600));
    EXPECT_FALSE(comm.setPortOpen(true));
    expectHeld(comm.openFailure(), link());

    first.close();
    EXPECT_TRUE(comm.setPortOpen(true)) << "free once the first master closed it";
    EXPECT_EQ(comm.openFailure().cause, Cause::None);
}

// A program that takes no lock of the device, only Qt's lock file of the name
// it used and the tty's exclusive mode.
TEST_F(OneMaster, AProgramHoldingTheLinkByItsNameAloneHoldsTheDevice)
{
    QSerialPort foreign(link());
    ASSERT_TRUE(foreign.open(QIODevice::ReadWrite)) << foreign.errorString().toStdString();
    QSerialPort second;
    expectHeld(bus::openLine(second, target(), 9600), target());
}

// A program that holds no more than Qt Serial Port's lock file named after the
// device (the only lock an opener has where the system has no flock or
// exclusive mode for the device): the opener's own open, which Qt refuses,
// is reported as held, with the holder the lock file names.
TEST_F(OneMaster, QtsLockFileOfTheDeviceHoldsIt)
{
    const QString folder = QStringLiteral("/var/lock");
    if (!QFileInfo(folder).isWritable()) {
        GTEST_SKIP() << "Qt Serial Port keeps its lock files elsewhere here";
    }
    QLockFile lock(
        QDir(folder).filePath(QStringLiteral("LCK..") + target().mid(5).replace('/', '_')));
    ASSERT_TRUE(lock.tryLock());
    EXPECT_FALSE(comm.setPortOpen(true));
    expectHeld(comm.openFailure(), link());
    EXPECT_TRUE(
        comm.openFailure().systemText.contains(QString::number(QCoreApplication::applicationPid())))
        << comm.openFailure().systemText.toStdString();

    lock.unlock();
    EXPECT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
}

// Refusing a second master leaves the first one's hold as it was: an ordinary
// user is still refused afterwards.
TEST_F(OneMaster, ARefusedSecondMasterLeavesTheLineHeld)
{
    ASSERT_EQ(::chmod(line.slavePath().c_str(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    EXPECT_EQ(causeForAnOrdinaryUser(), Cause::Busy);

    QSerialPort second;
    expectHeld(bus::openLine(second, target(), 9600), target());
    EXPECT_EQ(causeForAnOrdinaryUser(), Cause::Busy) << "after the refusal too";

    comm.setPortOpen(false);
    EXPECT_EQ(causeForAnOrdinaryUser(), Cause::None) << "free once closed";
}

TEST_F(OneMaster, TwoComponentsOnOneDeviceThroughTwoLinks)
{
    ASSERT_TRUE(QFile::link(target(), QDir(folder.path()).filePath("COM8")));
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    serial::MSComm other;
    other.setPortFolder(folder.path());
    ASSERT_TRUE(other.setCommPort(8));
    EXPECT_FALSE(other.setPortOpen(true));
    expectHeld(other.openFailure(), QDir(folder.path()).filePath("COM8"));
}

// The command line, run by the user running the tests (root on the bench),
// on the target of the component's COM7: refused with exit 3 and the words,
// and no byte of its goes to the line.
TEST_F(OneMaster, TheCommandLineOnTheTargetOfTheWindowsLinkIsRefused)
{
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    const CliRun run = runCli({"--port", line.slavePath(), "read"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("被其他程序占用"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::to_string(QCoreApplication::applicationPid())), std::string::npos)
        << run.err;
    // Whatever it had sent is in the line by the time it has ended.
    EXPECT_TRUE(line.read(1, std::chrono::milliseconds(0)).empty()) << "nothing was sent";
    EXPECT_TRUE(comm.PortOpen());
}

} // namespace

/*
 * Checks that a failed port open is put down to the right cause and explained in the right words.
 * A table of cases first feeds classifyOpenFailure with a faked machine, so no device is needed.
 * The fixture after it makes real opens fail through COM links in a temporary folder: a dangling
 * link, a pseudo-terminal already held, and one with no permissions. Both halves compare the cause
 * and look at the text openFailureText makes of it.
 */
#include "serial/OpenFailure.h"
#include "serial/MSComm.h"

#include "PseudoTerminal.h"
#include "support/FakeMachine.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Cause = serial::OpenFailure::Cause;

// One row of the table: the first five fields are the input, cause and text the expected result.
struct ClassifyCase
{
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool exists;
    // False puts the device in the machine's denied set, whether or not it exists.
    bool accessible;
    QSerialPort::SerialPortError error;
    QString reason; // the opener's words for what the system said
    Cause cause;
    QString text;
};

// GoogleTest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClassifyOpenFailure : public ::testing::TestWithParam<ClassifyCase>
{
};

// What QSerialPort said is weighed against what the device itself shows.
TEST_P(ClassifyOpenFailure, ToldFromTheDevice)
{
    const ClassifyCase& c = GetParam();
    FakeMachine machine;
    if (c.exists) {
        machine.devices.insert("/dev/ttyUSB0");
    }
    if (!c.accessible) {
        machine.denied.insert("/dev/ttyUSB0");
    }
    const serial::OpenFailure failure =
        serial::classifyOpenFailure("/dev/ttyUSB0", c.error, c.reason, machine.inventory());
    EXPECT_EQ(failure.cause, c.cause);
    EXPECT_EQ(serial::openFailureText(failure), c.text);
}

// PermissionError alone does not settle the cause: with accessible false the row expects
// PermissionDenied, with accessible true it expects Busy. DeviceNotFoundError gives NoDevice even
// where the device is listed as existing.
INSTANTIATE_TEST_SUITE_P(
    Causes, ClassifyOpenFailure,
    ::testing::Values(
        ClassifyCase{"Missing", false, false, QSerialPort::DeviceNotFoundError, "文件或设备不存在",
                     Cause::NoDevice,
                     "/dev/ttyUSB0 设备不存在：适配器未插上、已拔出，或链接指向的设备不在。"},
        ClassifyCase{"GoneBetweenLookAndOpen", true, true, QSerialPort::DeviceNotFoundError,
                     "文件或设备不存在", Cause::NoDevice,
                     "/dev/ttyUSB0 设备不存在：适配器未插上、已拔出，或链接指向的设备不在。"},
        ClassifyCase{"NotInDialout", true, false, QSerialPort::PermissionError, "没有权限",
                     Cause::PermissionDenied,
                     "没有读写 /dev/ttyUSB0 的权限：请把当前用户加入 dialout 组"
                     "（sudo usermod -aG dialout $USER），然后注销并重新登录。"},
        ClassifyCase{"LockedByAnother", true, true, QSerialPort::PermissionError,
                     "设备 /dev/ttyUSB0 已被其他程序锁定（进程 4242，wx7140d）", Cause::Busy,
                     "/dev/ttyUSB0 正被其他程序占用：设备 /dev/ttyUSB0 已被其他程序锁定（进程 "
                     "4242，wx7140d）。请先关闭占用它的程序。"},
        ClassifyCase{"HeldWithNoMoreSaid", true, true, QSerialPort::PermissionError, "",
                     Cause::Busy, "/dev/ttyUSB0 正被其他程序占用：请先关闭占用它的程序。"},
        ClassifyCase{"SomethingElse", true, true, QSerialPort::OpenError, "输入/输出错误",
                     Cause::Other, "打开 /dev/ttyUSB0 出错：输入/输出错误"}),
    [](const auto& info) { return std::string(info.param.name); });

// Real opens of the component, each failing for its own cause.
class OpenFailureOnMachine : public ::testing::Test
{
protected:
    QString entry(int n) const
    {
        return QDir(folder.path()).filePath(QStringLiteral("COM%1").arg(n));
    }

    // Uses EXPECT because ASSERT needs a function returning void. The caller owns comm and can go
    // on to read its error or open it again.
    serial::OpenFailure open(serial::MSComm& comm, int n)
    {
        comm.setPortFolder(folder.path());
        EXPECT_TRUE(comm.setCommPort(n));
        EXPECT_FALSE(comm.setPortOpen(true));
        EXPECT_FALSE(comm.PortOpen());
        return comm.openFailure();
    }

    QTemporaryDir folder;
};

TEST_F(OpenFailureOnMachine, MissingDevice)
{
    // The link can be made although its target is absent; the failure must name the link, not the
    // target.
    ASSERT_TRUE(QFile::link("/dev/serial/by-id/usb-none-if00-port0", entry(3)));
    serial::MSComm comm;
    serial::OpenFailure failure = open(comm, 3);
    EXPECT_EQ(failure.cause, Cause::NoDevice);
    EXPECT_EQ(failure.path, entry(3));
    EXPECT_EQ(comm.openError(), "文件或设备不存在") << "the system's words, in the window's";

    // No entry at all: COM200 is /dev/ttyS199, which no machine has.
    failure = open(comm, 200);
    EXPECT_EQ(failure.cause, Cause::NoDevice);
    EXPECT_EQ(failure.path, "/dev/ttyS199");
}

TEST_F(OpenFailureOnMachine, HeldByAnotherOpen)
{
    PseudoTerminal line;
    line.linkAs(entry(5).toStdString());
    serial::MSComm holder;
    holder.setPortFolder(folder.path());
    holder.setCommPort(5);
    ASSERT_TRUE(holder.setPortOpen(true)) << holder.openError().toStdString();

    serial::MSComm comm;
    const serial::OpenFailure failure = open(comm, 5);
    EXPECT_EQ(failure.cause, Cause::Busy) << failure.systemText.toStdString();
    EXPECT_TRUE(serial::openFailureText(failure).contains("占用"));

    // The same comm that was refused now opens, and its earlier Busy cause must give way to None.
    holder.setPortOpen(false);
    EXPECT_TRUE(comm.setPortOpen(true)) << "free again";
    EXPECT_EQ(comm.openFailure().cause, Cause::None);
}

// A pty nobody may open (mode 000). Root passes any permission check, so as
// root the open runs in a child that has become an ordinary user (nobody).
TEST_F(OpenFailureOnMachine, DeviceWithoutPermission)
{
    PseudoTerminal line;
    line.linkAs(entry(6).toStdString());
    ASSERT_EQ(::chmod(line.slavePath().c_str(), 0), 0);
    // Mode 0755: a QTemporaryDir is open to its owner only, so the child, as another user, could
    // not reach the link and would fail on the folder instead of the device.
    ASSERT_TRUE(QFile::setPermissions(
        folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                           QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    Cause cause = Cause::None;
    QString text;
    if (::geteuid() != 0) {
        serial::MSComm comm;
        const serial::OpenFailure failure = open(comm, 6);
        cause = failure.cause;
        text = serial::openFailureText(failure);
    } else {
        QProcess child;
        // Arguments are folder, port number and the id used as both uid and gid.
        child.start(WX_OPEN_AS_USER, {folder.path(), "6", "65534"});
        ASSERT_TRUE(child.waitForFinished(30000));
        // The child exits with 0 even when the open is refused; 2 means bad usage or that it could
        // not change user.
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n');
        ASSERT_GE(lines.size(), 2);
        // The first line is the cause as a number, or -1 if the port opened, which matches no
        // expected cause and fails the check below.
        cause = static_cast<Cause>(lines[0].toInt());
        text = lines[1];
    }
    EXPECT_EQ(cause, Cause::PermissionDenied) << text.toStdString();
    EXPECT_TRUE(text.contains("dialout")) << text.toStdString();
    EXPECT_TRUE(text.contains("重新登录")) << text.toStdString();
}

} // namespace

#include "PseudoTerminal.h"
#include "TempFolder.h"

#include "bus/LineOpening.h"

#include <QDir>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using bus::OpenFailure;

TEST(LineOpening, ClassifiesWhatTheSystemSaid)
{
    const struct
    {
        const char* name;
        bool exists;
        int accessErrno;
        QSerialPort::SerialPortError error;
        OpenFailure kind;
    } rows[] = {
        {"noSuchDevice", false, ENOENT, QSerialPort::DeviceNotFoundError, OpenFailure::Missing},
        {"danglingLink", false, ENOENT, QSerialPort::OpenError, OpenFailure::Missing},
        {"notInDialout", true, EACCES, QSerialPort::PermissionError, OpenFailure::Permission},
        // Qt reports another program's lock file as a permission error.
        {"lockedByOther", true, 0, QSerialPort::PermissionError, OpenFailure::Busy},
        {"exclusiveOpen", true, 0, QSerialPort::ResourceError, OpenFailure::Busy},
        {"notATty", true, 0, QSerialPort::UnsupportedOperationError, OpenFailure::Other},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(bus::classifyOpenFailure(row.exists, row.accessErrno, row.error), row.kind)
            << row.name;
    }
}

TEST(LineOpening, NamesPortsByTheWindowsRule)
{
    TempFolder folder;
    const QString dir = QString::fromStdString(folder.path().string());
    std::filesystem::create_symlink("/dev/null", folder.path() / "COM4");
    EXPECT_EQ(bus::portDevice("COM4", dir), QDir(dir).filePath("COM4"));
    EXPECT_EQ(bus::portDevice("com4", dir), QDir(dir).filePath("COM4"));
    EXPECT_EQ(bus::portDevice("COM3", dir), "/dev/ttyS2");
    EXPECT_EQ(bus::portDevice("/dev/ttyUSB0", dir), "/dev/ttyUSB0");
    EXPECT_EQ(bus::portDevice("COM0", dir), "");
    EXPECT_EQ(bus::portDevice("COM256", dir), "");
}

TEST(LineOpening, SaysWhyALineWouldNotOpen)
{
    TempFolder folder;
    QSerialPort port;
    const auto missing =
        bus::openLine(port, QString::fromStdString((folder.path() / "COM9").string()), 9600);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, OpenFailure::Missing);

    PseudoTerminal pty;
    pty.linkAs((folder.path() / "COM4").string());
    const QString link = QString::fromStdString(pty.linkPath());
    QSerialPort holder;
    ASSERT_FALSE(bus::openLine(holder, link, 9600));
    const auto busy = bus::openLine(port, link, 9600);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->kind, OpenFailure::Busy);
    EXPECT_TRUE(bus::openErrorText(*busy).contains("占用"));

    EXPECT_TRUE(
        bus::openErrorText({OpenFailure::Permission, "/dev/ttyUSB0", {}}).contains("dialout"));
}

} // namespace

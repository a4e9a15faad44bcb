#include "PseudoTerminal.h"
#include "TempFolder.h"

#include "bus/LineOpening.h"

#include <QDir>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Cause = OpenFailure::Cause;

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
    EXPECT_EQ(missing->cause, Cause::NoDevice);

    PseudoTerminal pty;
    pty.linkAs((folder.path() / "COM4").string());
    const QString link = QString::fromStdString(pty.linkPath());
    QSerialPort holder;
    ASSERT_FALSE(bus::openLine(holder, link, 9600));
    const auto busy = bus::openLine(port, link, 9600);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->cause, Cause::Busy);
    EXPECT_TRUE(openFailureText(*busy).contains("占用"));
}

} // namespace

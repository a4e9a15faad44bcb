#include "PseudoTerminal.h"
#include "TempFolder.h"

#include "bus/LineOpening.h"

#include <QDir>
#include <QSerialPort>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

using Cause = serial::OpenFailure::Cause;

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
    EXPECT_TRUE(serial::openFailureText(*busy).contains("占用"));
}

// Whatever waited in the input when the line was opened (a reply to a
// program that has gone, noise from plugging in) is dropped, so the first
// request's answer is the first thing read.
TEST(LineOpening, DropsWhatWaitedOnTheLine)
{
    PseudoTerminal pty;
    const std::uint8_t stale[] = {0x01, 0x03, 0x02, 0x04, 0xD2, 0x3A, 0xD9};
    pty.write(stale);
    QSerialPort port;
    ASSERT_FALSE(bus::openLine(port, QString::fromStdString(pty.slavePath()), 9600));
    const std::uint8_t fresh[] = {0x01, 0x03};
    pty.write(fresh);

    std::vector<std::uint8_t> read;
    for (int attempt = 0; read.size() < sizeof fresh && attempt < 1000; ++attempt) {
        std::uint8_t chunk[32];
        const ssize_t n = ::read(static_cast<int>(port.handle()), chunk, sizeof chunk);
        if (n > 0) {
            read.insert(read.end(), chunk, chunk + n);
        } else {
            pollfd readable{static_cast<int>(port.handle()), POLLIN, 0};
            ::poll(&readable, 1, 10);
        }
    }
    EXPECT_EQ(read, std::vector<std::uint8_t>(std::begin(fresh), std::end(fresh)));
}

// A line opened for a program that only listens takes no byte to write, by
// Qt's port or by its descriptor, and still reads at the rate set; it holds
// the device as one opened for both.
TEST(LineOpening, ALineOpenedForReadingOnlyCannotBeWrittenTo)
{
    PseudoTerminal pty;
    const QString path = QString::fromStdString(pty.slavePath());
    QSerialPort port;
    ASSERT_FALSE(bus::openLine(port, path, 19200, serial::systemInventory(), QIODevice::ReadOnly));
    EXPECT_EQ(pty.lineRate(), 19200);
    const char frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, char(0x84), 0x0A};
    EXPECT_EQ(port.write(frame, sizeof frame), -1);
    EXPECT_LT(::write(static_cast<int>(port.handle()), frame, sizeof frame), 0);
    EXPECT_EQ(errno, EBADF);
    QSerialPort other;
    const auto busy = bus::openLine(other, path, 9600);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->cause, Cause::Busy);

    const std::uint8_t reply[] = {0x01, 0x03, 0x02, 0x07, 0x08, 0xBB, 0xB2};
    pty.write(reply);
    ASSERT_TRUE(port.waitForReadyRead(2000));
    EXPECT_TRUE(port.readAll().startsWith("\x01\x03"));
    EXPECT_TRUE(pty.read(1, std::chrono::milliseconds(0)).empty()) << "nothing reached the line";
}

} // namespace

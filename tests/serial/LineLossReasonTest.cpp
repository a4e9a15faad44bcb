/*
 * Tests how a serial port error is judged to be a lost line or a passing fault. lostLineReason
 * weighs Qt's error code against a LineState and gives an errno, or nothing when the line is fine.
 * The table feeds it made-up states, and the fixture then takes real states from an open
 * pseudo-terminal with lineStateOf.
 */
#include "serial/LineLoss.h"
#include "serial/SerialErrorText.h"

#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The state's parts are, in order, whether the path leads to a device, whether the handle could be
// asked, and the errno it gave.
struct ReasonCase
{
    const char* name;
    QSerialPort::SerialPortError error;
    serial::LineState state;
    std::optional<int> reason;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* out)
{
    *out << c.name;
}

class LostLineReason : public ::testing::TestWithParam<ReasonCase>
{
};

TEST_P(LostLineReason, OnlyAGoneDeviceIsALostLine)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(serial::lostLineReason(c.error, c.state), c.reason);
}

constexpr auto kResource = QSerialPort::ResourceError;
constexpr auto kRead = QSerialPort::ReadError;

// A path that leads nowhere gives ENODEV whatever else holds. Otherwise the handle's errno
// decides, with 0, EAGAIN and EINTR counting as no loss. Qt's error code matters only where the
// handle could not be asked.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostLineReason,
    ::testing::Values(
        // A read that found nothing, with a stale errno: the handle is fine.
        ReasonCase{"EmptiedInput", kResource, {true, true, 0}, std::nullopt},
        ReasonCase{"EmptiedInputAsReadError", kRead, {true, true, 0}, std::nullopt},
        ReasonCase{"PassingEagain", kResource, {true, true, EAGAIN}, std::nullopt},
        ReasonCase{"PassingEintr", kRead, {true, true, EINTR}, std::nullopt},
        ReasonCase{"HungUp", kResource, {true, true, ENXIO}, ENXIO},
        ReasonCase{"InputOutputError", kRead, {true, true, EIO}, EIO},
        ReasonCase{"NoSuchDevice", kResource, {true, true, ENODEV}, ENODEV},
        ReasonCase{"PathGone", kRead, {false, true, 0}, ENODEV},
        // Where the handle cannot be asked (Windows): a resource error is Qt's
        // word for a removed device, a read error is not.
        ReasonCase{"ResourceErrorUnasked", kResource, {true, false, 0}, ENXIO},
        ReasonCase{"ReadErrorUnasked", kRead, {true, false, 0}, std::nullopt},
        ReasonCase{"PathGoneUnasked", kRead, {false, false, 0}, ENODEV}),
    [](const auto& info) { return std::string(info.param.name); });

// What a real pseudo-terminal says of itself through an open handle.
class LineStateOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        link = QDir(folder.path()).filePath("COM3");
        line.linkAs(link.toStdString());
        // The device is opened by its own path, not through the link, and O_NOCTTY keeps it from
        // becoming the controlling terminal of the test process.
        handle = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(handle, 0);
    }

    // TearDown runs even if SetUp stopped early; handle is then still -1 and close merely fails
    // with EBADF.
    void TearDown() override { ::close(handle); }

    QTemporaryDir folder;
    PseudoTerminal line;
    QString link;
    int handle = -1;
};

TEST_F(LineStateOnPty, AnEmptiedInputIsAFineLine)
{
    // The bytes are written and then flushed unread, so the input is empty although data had
    // arrived.
    const std::uint8_t noise[64] = {};
    line.write(noise);
    ::tcflush(handle, TCIFLUSH);
    const serial::LineState state = serial::lineStateOf(handle, link, serial::systemInventory());
    EXPECT_TRUE(state.pathLeadsToDevice);
    EXPECT_EQ(state.handleError, 0);
    EXPECT_FALSE(serial::lostLineReason(QSerialPort::ResourceError, state));
}

TEST_F(LineStateOnPty, TheOtherSideClosedIsALostLineInTheWindowsLanguage)
{
    line.closeMaster();
    const auto reason = serial::lostLineReason(
        QSerialPort::ResourceError, serial::lineStateOf(handle, link, serial::systemInventory()));
    ASSERT_TRUE(reason);
    const QString words = serial::serialSystemReason(*reason);
    EXPECT_TRUE(words == "设备不存在" || words == "设备不存在或已断开") << words.toStdString();
}

TEST_F(LineStateOnPty, ALinkThatLeadsNowhereIsALostLine)
{
    // Only the link goes; the handle stays open on a living terminal, so the loss has to be seen
    // from the path.
    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(serial::lostLineReason(QSerialPort::ReadError,
                                     serial::lineStateOf(handle, link, serial::systemInventory())),
              ENODEV);
}

} // namespace

/*
 * Checks that serial-port troubles are worded in Chinese. serialPortReason is given a QSerialPort
 * error code together with a text for it, serialSystemReason a bare errno. The first test pins
 * exact words; the other two look for stray Latin letters, with hasLatinLetters as their shared
 * check.
 */
#include "serial/SerialErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace {

// Looks for ASCII A to Z in both cases only, so digits, punctuation and Chinese pass.
bool hasLatinLetters(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

struct PortCase
{
    QSerialPort::SerialPortError error;
    QString portText;
    QString words;
};

// What Qt Serial Port says, as it says it: the system's text for an errno, or
// a text of its own.
TEST(SerialPortReason, QtsWordsInTheWindowsLanguage)
{
    // The code alone does not settle the words: ResourceError stands here with three texts and
    // three different answers. qt_error_string fetches the system's text when the test runs, so
    // the wording tried is that of the machine at hand.
    for (const PortCase& c : {
             PortCase{QSerialPort::ResourceError, qt_error_string(EAGAIN), "资源暂时不可用"},
             PortCase{QSerialPort::ResourceError, qt_error_string(EIO), "输入/输出错误"},
             PortCase{QSerialPort::DeviceNotFoundError, qt_error_string(ENOENT),
                      "文件或设备不存在"},
             PortCase{QSerialPort::PermissionError, qt_error_string(EACCES), "没有权限"},
             PortCase{QSerialPort::UnsupportedOperationError, qt_error_string(ENOTTY),
                      "不是串口设备"},
             PortCase{QSerialPort::PermissionError, "Permission error while locking the device",
                      "设备已被其他程序锁定（锁文件）"},
             PortCase{QSerialPort::UnsupportedOperationError, "Custom baud rate is not supported",
                      "设备不支持非标准波特率"},
             PortCase{QSerialPort::ResourceError, "Device disappeared from the system",
                      "设备已不可用：适配器拔出或线路断开"},
         }) {
        EXPECT_EQ(serial::serialPortReason(c.error, c.portText), c.words)
            << c.portText.toStdString();
    }
}

TEST(SerialPortReason, NeverEnglishNorAnUnknownError)
{
    for (int code = QSerialPort::NoError; code <= QSerialPort::UnknownError; ++code) {
        const auto error = static_cast<QSerialPort::SerialPortError>(code);
        // Neither text tells what went wrong, so usable words have to come from the code alone.
        for (const QString& said : {QStringLiteral("Unknown error"), QString()}) {
            const QString words = serial::serialPortReason(error, said);
            EXPECT_FALSE(words.isEmpty()) << code;
            EXPECT_FALSE(hasLatinLetters(words)) << code << ": " << words.toStdString();
        }
    }
}

TEST(SerialSystemReason, TheLinesTroublesInTheWindowsLanguage)
{
    for (int number :
         {EAGAIN, EINTR, EIO, ENXIO, ENODEV, ENOENT, EACCES, EBUSY, ENOTTY, EINVAL, EBADF}) {
        const QString words = serial::serialSystemReason(number);
        EXPECT_FALSE(hasLatinLetters(words)) << number << ": " << words.toStdString();
    }
}

} // namespace

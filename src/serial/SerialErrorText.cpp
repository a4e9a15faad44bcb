/*
 * Picks the wording for a serial error from the most exact clue there is. A reported text is
 * compared with the table of Qt Serial Port messages, then with the system's message for one errno
 * after another, and only when neither matches does the error code choose a general phrase. An
 * errno found this way goes through serialSystemReason, so it reads the same as one passed in
 * directly.
 */
#include "serial/SerialErrorText.h"

#include "util/SystemReason.h"

#include <QCoreApplication>

#include <cerrno>

namespace serial {

namespace {

// Literals passed here are marked with QT_TRANSLATE_NOOP in this same "SerialPort" context; in
// another context the lookup would miss and return the source text.
QString translated(const char* text)
{
    return QCoreApplication::translate("SerialPort", text);
}

// Qt Serial Port's texts of its own, those not taken from the system.
struct PortText
{
    const char* english;
    const char* words;
};

// The english texts are compared whole and also serve as keys into Qt's own translations, so they
// have to match Qt's wording character for character.
constexpr PortText kPortTexts[] = {
    {"Permission error while locking the device",
     QT_TRANSLATE_NOOP("SerialPort", "设备已被其他程序锁定（锁文件）")},
    {"Permission error while creating lock file",
     QT_TRANSLATE_NOOP("SerialPort", "无法建立串口锁文件：锁文件夹不可写")},
    {"Device is already open", QT_TRANSLATE_NOOP("SerialPort", "设备已经打开")},
    {"Invalid baud rate value", QT_TRANSLATE_NOOP("SerialPort", "波特率无效")},
    {"Custom baud rate is not supported",
     QT_TRANSLATE_NOOP("SerialPort", "设备不支持非标准波特率")},
    {"Cannot set custom speed for one direction",
     QT_TRANSLATE_NOOP("SerialPort", "设备不支持非标准波特率")},
    {"No suitable custom baud rate divisor", QT_TRANSLATE_NOOP("SerialPort", "设备不支持该波特率")},
};

// The errno whose text Qt gave, when it gave the system's text.
int errnoOfText(const QString& text)
{
    // A text cannot be turned back into its number directly, so 1 to 199 are tried in turn. The
    // lowest number wins if two share a text, and 0 means none matched.
    for (int number = 1; number < 200; ++number) {
        if (qt_error_string(number) == text) {
            return number;
        }
    }
    return 0;
}

} // namespace

QString serialSystemReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOTTY:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "不是串口设备"));
    case EINVAL:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备不接受这些设置（如波特率）"));
    case EBUSY:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备已被其他程序独占打开"));
    case EBADF:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "串口已关闭"));
    default:
        break;
    }
    return QString::fromStdString(util::systemReason(errorNumber));
}

QString serialPortReason(QSerialPort::SerialPortError error, const QString& portText)
{
    for (const PortText& known : kPortTexts) {
        // As Qt Serial Port said it, or as its translation says it when one
        // is loaded.
        if (portText == QLatin1String(known.english) ||
            portText == QCoreApplication::translate("QSerialPort", known.english)) {
            return translated(known.words);
        }
    }
    // The text comes before the error code because it is more exact: PermissionError with the
    // system's text for EBUSY gives the EBUSY words, not the general phrase about rights.
    if (const int number = errnoOfText(portText); number != 0) {
        return serialSystemReason(number);
    }
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备不存在"));
    case QSerialPort::PermissionError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "没有权限，或设备已被其他程序占用"));
    case QSerialPort::OpenError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备已经打开"));
    case QSerialPort::NotOpenError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "串口未打开"));
    case QSerialPort::WriteError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "写入串口出错"));
    case QSerialPort::ReadError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "读取串口出错"));
    case QSerialPort::ResourceError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备已不可用：适配器拔出或线路断开"));
    case QSerialPort::UnsupportedOperationError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "设备不支持该操作"));
    case QSerialPort::TimeoutError:
        return translated(QT_TRANSLATE_NOOP("SerialPort", "操作超时"));
    case QSerialPort::NoError:
    case QSerialPort::UnknownError:
        break;
    }
    // The number is filled in after the translation, because the lookup key has to keep its %1.
    return translated(QT_TRANSLATE_NOOP("SerialPort", "串口出错（错误代码 %1）"))
        .arg(static_cast<int>(error));
}

} // namespace serial

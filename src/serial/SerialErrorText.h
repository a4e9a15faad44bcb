#pragma once

#include <QSerialPort>
#include <QString>

namespace serial {

// Every word the system or Qt Serial Port has for a serial line's trouble,
// in the window's language: the one place that turns them into what the
// operator reads. Nothing comes out in English, nor as an unknown error.

// The system's reason (an errno) for a serial line: the words for a tty
// where a device's trouble needs them ("不是串口设备" for ENOTTY), else
// util::systemReason's.
QString serialSystemReason(int errorNumber);

// What Qt Serial Port reported (its error and its text): the errno behind
// the text when the text is the system's, else the error's meaning.
QString serialPortReason(QSerialPort::SerialPortError error, const QString& portText);

} // namespace serial

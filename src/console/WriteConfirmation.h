#pragma once

#include "link/RequestFrame.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <vector>

namespace serial {
class MSComm;
}
class QLineEdit;

namespace console {

// A parameter write ("设置") or an address change ("执行") is done only when
// the sensor sends back the eight bytes it was sent. After such a request
// this watches what comes back, and says how it ended: the whole echo, an
// exception from the station written to, or nothing that confirms it
// within the time-out, before the next request goes out (which replaces
// whatever the last one waited for, as every request of the window does).
// A write that is not confirmed is told as a failure, and the boxes the
// command may have changed as if it had succeeded get their texts back. It
// listens to the line only while it waits, and says how it ended from the
// event loop, never from inside the port's read.
class WriteConfirmation : public QObject
{
    Q_OBJECT

public:
    // Far beyond what a sensor takes to answer a write, and short enough
    // that an operator is not kept waiting for the verdict.
    static constexpr std::chrono::milliseconds kTimeout{1000};

    explicit WriteConfirmation(serial::MSComm& comm, QObject* parent = nullptr);

    // A box and the text a failure puts back into it.
    struct Restore
    {
        QPointer<QLineEdit> box;
        QString text;
    };

    // Waits for the echo of `sent`, a frame that has just gone out for
    // `command` ("设置", "执行").
    void expect(const rtu::RequestFrame& sent, const QString& command,
                std::vector<Restore> onFailure);
    // Waiting for the echo, or for the rest of it.
    bool waiting() const { return m_waiting; }

    // "设置失败：传感器以异常应答 02（非法数据地址）", "执行失败：传感器未确认".
    static QString failureText(const QString& command, int exceptionCode);

signals:
    // The whole echo is in.
    void confirmed(const QByteArray& echo);
    // An exception, no echo within the time-out or before the next request,
    // or something else came back; `reply` is what did (perhaps nothing).
    // The boxes have their texts back by then.
    void failed(const QString& message, const QByteArray& reply);

private:
    void received(const QByteArray& bytes);
    void end(int verdict);

    serial::MSComm& m_comm;
    QTimer m_timeout;
    QMetaObject::Connection m_onReceived;
    QMetaObject::Connection m_onSent;
    rtu::RequestFrame m_sent{};
    QString m_command;
    std::vector<Restore> m_onFailure;
    QByteArray m_reply;
    bool m_waiting = false;
};

} // namespace console

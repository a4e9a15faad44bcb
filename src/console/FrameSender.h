#pragma once

#include "link/QuietLine.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace serial {
class MSComm;
}

namespace console {
class QuietLineGate;
class frmTraffic;

// Sends the frames an integrator types in the line monitor on the window's
// line, each as a request of its own under the window's never-talk-over
// rule: it waits at the window's quiet-line gate like every request, and
// while its reply comes in the window's requests wait for it in turn. Its
// reply is the monitor's alone: the receive event is off while it is on the
// line, so the window's handler takes nothing from it for a request of its
// own, and the next request the window sends re-arms the line as always.
class FrameSender : public QObject
{
    Q_OBJECT

public:
    FrameSender(QuietLineGate& gate, serial::MSComm& comm, QObject* parent = nullptr);
    ~FrameSender() override;

    // Goes out once the line is quiet; `sent` or `refused` follows.
    void send(const QByteArray& frame);

    // The line as the gate must see it: the window's own view, unless the
    // frame sent last is this sender's, whose reply may still be coming.
    rtu::LineActivity lineActivity(const rtu::LineActivity& window) const;

signals:
    void sent(const QByteArray& frame);
    void refused(const QString& why);

private:
    void transmit(const QByteArray& frame);

    QPointer<QuietLineGate> m_gate;
    serial::MSComm& m_comm;
    std::optional<std::chrono::steady_clock::time_point> m_sentAt;
};

// Gives the monitor's "发送帧…" the window's line: the one call to make where
// the window builds its monitor, with the gate its requests run through and
// its serial component.
void connectFrameSending(frmTraffic& monitor, QuietLineGate& gate, serial::MSComm& comm);

} // namespace console

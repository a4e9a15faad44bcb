#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <optional>

namespace serial {
class MSComm;
}
class QTimer;

namespace console {

class LineHandover;
class QuietLineGate;
class TrafficFeed;

// Listening only, to another master on the window's line (a PLC, a data
// logger, an integrator's own program talking to the sensor): while it is on
// the tool sends nothing at all. Every request of the window, and the line
// monitor's "发送帧…", is refused at the quiet-line gate before its handler
// runs; every window that asks for the line is refused by the handover; the
// serial component raises no receive events, so nothing heard is taken for a
// reply to the window's own last request; and the traffic record cuts every
// byte received into frames of both sides. It can be turned on while the
// window is not polling and no other window holds the line, on an open port;
// turned off, the line is the window's again as it was.
class ListenOnly : public QObject
{
    Q_OBJECT

public:
    // `poll` is the window's poll timer.
    ListenOnly(serial::MSComm& comm, QTimer& poll, QuietLineGate& gate, LineHandover& handover,
               TrafficFeed& traffic, QObject* parent = nullptr);

    bool on() const { return m_on; }
    // Why it cannot be turned on now, in the window's language; empty when
    // it can be, as far as polling and the other windows go.
    QString unavailable() const;
    // Turns it on; why not, when it cannot be (unavailable(), or a port
    // that is not open).
    std::optional<QString> turnOn();
    void turnOff();
    // Polling may have started or stopped: availabilityChanged() follows.
    void recheck() { emit availabilityChanged(); }

    // What every command is refused with while it is on.
    static QString refusalText();

signals:
    void switched(bool on);
    // Whether it can be turned on may have changed.
    void availabilityChanged();

private:
    // Empties the component's own buffer, leaving the driver's alone.
    void drain();

    serial::MSComm& m_comm;
    QTimer& m_poll;
    QuietLineGate& m_gate;
    LineHandover& m_handover;
    TrafficFeed& m_traffic;
    bool m_on = false;
    int m_threshold = 0; // the receive threshold before, given back after
    QMetaObject::Connection m_drain;
};

} // namespace console

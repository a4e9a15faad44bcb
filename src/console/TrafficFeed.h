#pragma once

#include "traffic/TrafficLog.h"

#include <QObject>
#include <QTimer>

namespace serial {
class MSComm;
}

namespace bus {
struct Traffic;
}

namespace console {

// Feeds the traffic record from the serial component's tap, from the start,
// so the history is there when the monitor is first opened, and with the
// frames of the windows the line is lent to. It closes a
// received frame when the line's silence ends it, with a timer armed only
// while a frame is open.
class TrafficFeed : public QObject
{
    Q_OBJECT

public:
    explicit TrafficFeed(serial::MSComm& comm, QObject* parent = nullptr);

    traffic::TrafficLog& log() { return m_log; }
    const traffic::TrafficLog& log() const { return m_log; }

    // A line event (lost, regained, ...) as a row of its own; `atNs` on the
    // tap's clock (MSComm::steadyNowNs()).
    void addNote(qint64 atNs, const QString& text);
    // A frame of an exchange that another window of the tool (the search)
    // had on the line while it held it, from its request engine's tap: a row
    // like any other.
    void addFrame(const bus::Traffic& frame);
    // The port and settings the line is on now, and whether it opened (why
    // not, when it did not), as a row of its own: for after the operator
    // changed the port or the line.
    void noteLine();
    void clear();
    void setPaused(bool paused);
    // Listening to another master (traffic::TrafficLog::setListening): what
    // is received is cut into frames of both sides.
    void setListening(bool listening);

signals:
    // Rows were added or changed, or the record was cleared.
    void changed();
    // A frame heard while listening, as it is cut, also while paused.
    void frameHeard(const listening::HeardFrame& frame);

private:
    void onSent(const QByteArray& bytes, qint64 atNs);
    void onReceived(const QByteArray& bytes, qint64 atNs);
    void onDeadline();
    void followRate();
    void afterChange(std::uint64_t endBefore);

    serial::MSComm& m_comm;
    traffic::TrafficLog m_log;
    QTimer m_deadline;
};

} // namespace console

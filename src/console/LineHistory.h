#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

namespace serial {
class MSComm;
}

namespace console {

class TrafficFeed;

// What the operator can read of the line's past: when it was lost and why,
// when it came back (or when a device that was missing was plugged in), and
// why the port is not open now. The lamps' tooltips say it, and the line
// monitor has a row for each loss and return.
class LineHistory : public QObject
{
    Q_OBJECT

public:
    LineHistory(const serial::MSComm& comm, TrafficFeed& traffic, QObject* parent = nullptr);

    // The serial component reports these.
    void lost(const QString& why);
    void regained();
    void appeared();

    // Why the port is not open, in words; empty while it is.
    QString whyNotOpen() const;
    // The red lamp's tooltip: the lamps' own text, why the port is not open,
    // then the history.
    QString redLampTip() const;
    // The other lamps' tooltip: the lamps' own text and the history.
    QString lampTip() const;

signals:
    // The tooltips say something new.
    void changed();

private:
    QStringList history() const;

    const serial::MSComm& m_comm;
    TrafficFeed& m_traffic;
    QDateTime m_lostAt;
    QString m_lostWhy;
    QDateTime m_regainedAt;
    QDateTime m_appearedAt;
};

} // namespace console

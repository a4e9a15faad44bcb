#pragma once

#include <QObject>
#include <QString>

namespace serial {
class MSComm;
}
class QTimer;

namespace console {

class TrafficFeed;

// Lends the window's line to another window of the tool that talks to the
// sensor itself (the search for stations; any window that must own the line
// for a while asks the same way), one at a time. Lending stops the window's
// polling and gives the port up; taking the line back reopens it with the
// settings it had, and polling that was on goes on with its interval and its
// counts, the first poll an interval later. The line monitor notes both.
class LineHandover : public QObject
{
    Q_OBJECT

public:
    // `poll` is the window's poll timer.
    LineHandover(serial::MSComm& comm, QTimer& poll, TrafficFeed& traffic,
                 QObject* parent = nullptr);

    // `borrower` names the window in the line monitor ("搜索设备"). Does
    // nothing while the line is lent already.
    void lend(const QString& borrower);
    // Does nothing unless the line is lent.
    void takeBack();
    bool lent() const { return !m_borrower.isEmpty(); }

signals:
    // The line is the window's again; `reopened` is false when it was open
    // before and could not be opened again.
    void takenBack(bool reopened);

private:
    serial::MSComm& m_comm;
    QTimer& m_poll;
    TrafficFeed& m_traffic;
    QString m_borrower;
    bool m_pollingBefore = false;
};

} // namespace console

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

    // `borrower` names the window in the line monitor ("搜索设备"). False,
    // with nothing done, while the line is lent already or lending is
    // refused: the borrower must leave the line alone then.
    bool lend(const QString& borrower);
    // While `why` is set (the line is only listened to, say), every borrower
    // is refused; the borrower tells the operator `why`. Empty lends again.
    void setRefusal(const QString& why) { m_refusal = why; }
    const QString& refusal() const { return m_refusal; }
    // Does nothing unless the line is lent.
    void takeBack();
    bool lent() const { return !m_borrower.isEmpty(); }
    // Who has the line; empty when it is the window's.
    const QString& borrower() const { return m_borrower; }

signals:
    // The line went to `borrower`.
    void lentOut(const QString& borrower);
    // The line is the window's again; `reopened` is false when it was open
    // before and could not be opened again.
    void takenBack(bool reopened);

private:
    serial::MSComm& m_comm;
    QTimer& m_poll;
    TrafficFeed& m_traffic;
    QString m_borrower;
    QString m_refusal;
    bool m_pollingBefore = false;
};

} // namespace console

/*
 * Lends the line to one borrower at a time, with m_borrower itself as the lent flag: lend() needs
 * a non-empty name, or takeBack() would return without doing anything.
 */
#include "console/LineHandover.h"

#include "console/TrafficFeed.h"
#include "serial/MSComm.h"

#include <QTimer>

namespace console {

LineHandover::LineHandover(serial::MSComm& comm, QTimer& poll, TrafficFeed& traffic,
                           QObject* parent)
    : QObject(parent), m_comm(comm), m_poll(poll), m_traffic(traffic)
{
}

bool LineHandover::lend(const QString& borrower)
{
    if (lent() || !m_refusal.isEmpty()) {
        return false;
    }
    m_borrower = borrower;
    // Read before stop(), after which isActive() is false.
    m_pollingBefore = m_poll.isActive();
    m_poll.stop();
    m_comm.releaseLine();
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("线路交给“%1”").arg(borrower));
    emit lentOut(borrower);
    return true;
}

void LineHandover::takeBack()
{
    if (!lent()) {
        return;
    }
    // Noted first: a line found gone as it comes back is lost after that.
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("“%1”交还线路").arg(m_borrower));
    // Cleared before takenBack goes out, so its slots already find lent() false.
    m_borrower.clear();
    const bool reopened = m_comm.reclaimLine();
    emit takenBack(reopened);
    if (m_pollingBefore) {
        m_poll.start();
    }
}

} // namespace console

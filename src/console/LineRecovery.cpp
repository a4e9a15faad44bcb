#include "console/LineRecovery.h"

#include "console/LinkState.h"
#include "console/MessageBoxes.h"
#include "serial/MSComm.h"

namespace console {

LineRecovery::LineRecovery(LinkState& state, const MSComm& comm, MessageBoxes& boxes,
                           QObject* parent)
    : QObject(parent), m_state(state), m_comm(comm), m_boxes(boxes)
{
    connect(&m_boxes, &MessageBoxes::allClosed, this, &LineRecovery::afterBoxes);
}

void LineRecovery::lost()
{
    m_readyWhenLost = m_state.CommReady;
}

void LineRecovery::regained()
{
    if (!m_readyWhenLost) {
        return;
    }
    if (m_boxes.open() > 0) {
        m_readyAfterBoxes = true;
        return;
    }
    m_state.CommReady = true;
}

void LineRecovery::afterBoxes()
{
    if (!m_readyAfterBoxes) {
        return;
    }
    // The handler that showed the last box goes on from here (a failed query
    // marks the link not ready), so the link is marked ready once that
    // handler has finished.
    m_readyAfterBoxes = false;
    QMetaObject::invokeMethod(
        this, [this] { m_state.CommReady = m_comm.PortOpen(); }, Qt::QueuedConnection);
}

} // namespace console

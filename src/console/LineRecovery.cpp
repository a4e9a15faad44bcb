#include "console/LineRecovery.h"

#include "console/LinkState.h"
#include "console/MessageBoxes.h"
#include "serial/MSComm.h"

namespace console {

LineRecovery::LineRecovery(LinkState& state, const serial::MSComm& comm, MessageBoxes& boxes,
                           QObject* parent)
    : QObject(parent), m_state(state), m_comm(comm), m_boxes(boxes)
{
    connect(&m_boxes, &MessageBoxes::lineBoxesClosed, this, &LineRecovery::afterLineBoxes);
}

void LineRecovery::lost()
{
    m_readyWhenLost = m_state.CommReady;
}

void LineRecovery::holdUntilBack()
{
    m_state.CommReady = false;
}

void LineRecovery::regained()
{
    if (m_boxes.lineBoxesOpen() > 0) {
        m_readyAfterBoxes = m_readyWhenLost;
        m_boxes.closeLineBoxes();
        return;
    }
    if (m_readyWhenLost) {
        m_state.CommReady = true;
    }
}

void LineRecovery::appeared()
{
    m_readyWhenLost = true;
    regained();
}

void LineRecovery::afterLineBoxes()
{
    if (!m_readyAfterBoxes) {
        return;
    }
    // The handler that showed the box goes on from here (a failed query
    // marks the link not ready), so the link is marked ready once that
    // handler has finished.
    m_readyAfterBoxes = false;
    QMetaObject::invokeMethod(
        this, [this] { m_state.CommReady = m_comm.PortOpen(); }, Qt::QueuedConnection);
}

} // namespace console

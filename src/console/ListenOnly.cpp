#include "console/ListenOnly.h"

#include "console/LineHandover.h"
#include "console/QuietLineGate.h"
#include "console/TrafficFeed.h"
#include "serial/MSComm.h"

#include <QTimer>

namespace console {

ListenOnly::ListenOnly(serial::MSComm& comm, QTimer& poll, QuietLineGate& gate,
                       LineHandover& handover, TrafficFeed& traffic, QObject* parent)
    : QObject(parent), m_comm(comm), m_poll(poll), m_gate(gate), m_handover(handover),
      m_traffic(traffic)
{
    connect(&handover, &LineHandover::lentOut, this, &ListenOnly::availabilityChanged);
    connect(&handover, &LineHandover::takenBack, this, &ListenOnly::availabilityChanged);
}

QString ListenOnly::refusalText()
{
    return tr("只监听模式：不发送");
}

QString ListenOnly::unavailable() const
{
    if (m_handover.lent()) {
        return tr("线路正由“%1”使用，不能监听").arg(m_handover.borrower());
    }
    if (m_poll.isActive()) {
        return tr("正在循环查询：先按“停止”，再监听");
    }
    return {};
}

std::optional<QString> ListenOnly::turnOn()
{
    if (m_on) {
        return std::nullopt;
    }
    if (const QString why = unavailable(); !why.isEmpty()) {
        return why;
    }
    if (!m_comm.PortOpen()) {
        const QString why = serial::openFailureText(m_comm.openFailure());
        return why.isEmpty() ? tr("串口未打开，不能监听") : tr("串口未打开，不能监听：%1").arg(why);
    }
    m_on = true;
    m_gate.setRefusal(refusalText());
    m_handover.setRefusal(refusalText());
    // No receive event while listening: the window's receive handler would
    // take what another master's station answers for the reply to its own
    // last request (a new threshold also drops an event not yet delivered).
    // The bytes still reach the traffic record through the component's tap;
    // its buffer is kept empty, as a full one would raise an event of its
    // own.
    m_threshold = m_comm.RThreshold();
    m_comm.setRThreshold(0);
    drain();
    m_drain = connect(&m_comm, &serial::MSComm::bytesReceived, this, &ListenOnly::drain);
    // What the monitor's framer held of the line before is cut first, so
    // every row after the note is a frame heard while listening.
    m_traffic.setListening(true);
    m_traffic.addNote(serial::MSComm::steadyNowNs(),
                      tr("开始只监听：不发送，记录线路上双方的报文"));
    emit switched(true);
    return std::nullopt;
}

void ListenOnly::turnOff()
{
    if (!m_on) {
        return;
    }
    m_on = false;
    m_traffic.setListening(false);
    m_traffic.addNote(serial::MSComm::steadyNowNs(), tr("停止只监听：线路交还主窗口"));
    disconnect(m_drain);
    drain();
    m_comm.setRThreshold(m_threshold);
    m_handover.setRefusal({});
    m_gate.setRefusal({});
    emit switched(false);
}

void ListenOnly::drain()
{
    // A port opened again meanwhile (picked in "串口号", or "保存设置") has its
    // receive event armed again: off once more, which also drops the event
    // its first bytes raised; the threshold asked for is the one given back.
    if (m_on && m_comm.RThreshold() != 0) {
        m_threshold = m_comm.RThreshold();
        m_comm.setRThreshold(0);
    }
    // Taken, not discarded: discarding the input would flush what the
    // driver holds too, bytes not yet read and so not yet heard.
    while (m_comm.InBufferCount() > 0) {
        m_comm.Input();
    }
}

} // namespace console

#include "console/FrameSender.h"

#include "console/QuietLineGate.h"
#include "console/frmTraffic.h"
#include "link/FrameMeaning.h"
#include "link/TypedFrame.h"
#include "serial/MSComm.h"

#include <span>

namespace console {

FrameSender::FrameSender(QuietLineGate& gate, serial::MSComm& comm, QObject* parent)
    : QObject(parent), m_gate(&gate), m_comm(comm)
{
    gate.setLineOverlay([this](const rtu::LineActivity& window) { return lineActivity(window); });
}

FrameSender::~FrameSender()
{
    if (m_gate) {
        m_gate->setLineOverlay({});
    }
}

void FrameSender::send(const QByteArray& frame)
{
    if (!m_gate) {
        return;
    }
    const bool taken = m_gate->run(
        [self = QPointer<FrameSender>(this), frame] {
            if (self) {
                self->transmit(frame);
            }
        },
        false);
    if (!taken) {
        emit refused(m_gate->refusal());
    }
}

void FrameSender::transmit(const QByteArray& frame)
{
    if (m_comm.lineReleased()) {
        emit refused(tr("线路正由“搜索设备”使用，报文未发送"));
        return;
    }
    if (!m_comm.PortOpen()) {
        const QString why = serial::openFailureText(m_comm.openFailure());
        emit refused(why.isEmpty() ? tr("串口未打开，报文未发送")
                                   : tr("串口未打开，报文未发送：%1").arg(why));
        return;
    }
    // What is still in the buffer has been handled (the gate waited for
    // that), as before each of the window's requests.
    m_comm.setInBufferCount(0);
    m_comm.setRThreshold(0);
    if (!m_comm.Output(frame)) {
        emit refused(tr("串口未打开，报文未发送"));
        return;
    }
    m_sentAt = m_comm.lastSentAt();
    emit sent(frame);
}

rtu::LineActivity FrameSender::lineActivity(const rtu::LineActivity& window) const
{
    if (!m_sentAt || m_comm.lastSentAt() != *m_sentAt || !m_comm.PortOpen()) {
        return window;
    }
    // Its reply is awaited at the length its first bytes give, and before
    // they tell, at the longest a frame can be: the line is then busy for
    // as long as bytes keep coming.
    const QByteArray in = m_comm.peekInput();
    const auto length = rtu::frameLength(
        rtu::Direction::Reply, std::span(reinterpret_cast<const std::uint8_t*>(in.constData()),
                                         static_cast<std::size_t>(in.size())));
    rtu::LineActivity line;
    line.lastByteAt = m_comm.lastReceivedAt();
    line.lastSentAt = *m_sentAt;
    line.buffered = static_cast<int>(in.size());
    line.awaited = static_cast<int>(length.value_or(rtu::kLongestFrame));
    line.baud = m_comm.baudRate();
    return line;
}

void connectFrameSending(frmTraffic& monitor, QuietLineGate& gate, serial::MSComm& comm)
{
    auto* sender = new FrameSender(gate, comm, &monitor);
    QObject::connect(&monitor, &frmTraffic::frameWanted, sender, &FrameSender::send);
    QObject::connect(sender, &FrameSender::sent, &monitor, &frmTraffic::frameSent);
    QObject::connect(sender, &FrameSender::refused, &monitor, &frmTraffic::frameRefused);
}

} // namespace console

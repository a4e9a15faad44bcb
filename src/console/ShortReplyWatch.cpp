/*
 * Watches for a reply that stalls below the receive threshold. Sending sets m_awaitingReply and a
 * receive event clears it; incoming bytes start the timer, and look() then reports the reply or
 * waits again.
 */
#include "console/ShortReplyWatch.h"

#include "link/FrameEnd.h"
#include "serial/CommEvents.h"
#include "serial/MSComm.h"

#include <chrono>

namespace console {

ShortReplyWatch::ShortReplyWatch(serial::MSComm& comm, QObject* parent)
    : QObject(parent), m_comm(comm)
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &ShortReplyWatch::look);
    connect(&m_comm, &serial::MSComm::bytesSent, this, [this] { m_awaitingReply = true; });
    connect(&m_comm, &serial::MSComm::OnComm, this, [this] {
        if (m_comm.CommEvent() == serial::CommEvents::Receive) {
            m_awaitingReply = false;
        }
    });
    connect(&m_comm, &serial::MSComm::bytesReceived, this, &ShortReplyWatch::watch);
}

// With a threshold of 7, 1 to 6 buffered bytes count as short. An empty buffer never does, nor
// does any count when the threshold is 0.
bool ShortReplyWatch::shortOfThreshold() const
{
    const int buffered = m_comm.InBufferCount();
    return m_awaitingReply && buffered > 0 && buffered < m_comm.RThreshold();
}

void ShortReplyWatch::watch()
{
    // The reply is complete, taken or not awaited, so a pending look has no purpose.
    if (!shortOfThreshold()) {
        m_silence.stop();
        return;
    }
    // The silence is measured from the last byte when the timer strikes, so
    // the bytes that follow need not start it again; the framing rule then
    // says whether it has ended the reply.
    if (!m_silence.isActive()) {
        const rtu::FrameTiming timing = rtu::frameTiming(m_comm.baudRate());
        m_silence.start(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(rtu::silenceEndNs(timing, false, 0))));
    }
}

void ShortReplyWatch::look()
{
    // Checked again, as the buffer may have been read or filled since the timer started.
    if (!shortOfThreshold()) {
        return;
    }
    // Peeking leaves the bytes in place for whoever reads the buffer next.
    const QByteArray input = m_comm.peekInput();
    const std::chrono::nanoseconds quiet =
        std::chrono::steady_clock::now() - m_comm.lastReceivedAt();
    const rtu::ShortReply verdict = rtu::shortReply(
        rtu::frameTiming(m_comm.baudRate()), static_cast<std::size_t>(m_comm.RThreshold()),
        {reinterpret_cast<const std::uint8_t*>(input.constData()),
         static_cast<std::size_t>(input.size())},
        quiet.count());
    // m_awaitingReply stays set after the report, so later bytes start the watch again.
    if (verdict.cutShort) {
        emit cutShort(input);
    } else if (verdict.lookAgainInNs) {
        // Waits only for the remaining time the verdict gives, rounded up to whole milliseconds.
        m_silence.start(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(*verdict.lookAgainInNs)));
    }
}

} // namespace console

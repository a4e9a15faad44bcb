#include "console/ShortReplyWatch.h"

#include "link/LineTiming.h"
#include "serial/CommEvents.h"
#include "serial/MSComm.h"

#include <chrono>

namespace console {

ShortReplyWatch::ShortReplyWatch(MSComm& comm, QObject* parent) : QObject(parent), m_comm(comm)
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, &ShortReplyWatch::look);
    connect(&m_comm, &MSComm::bytesSent, this, [this] { m_awaitingReply = true; });
    connect(&m_comm, &MSComm::OnComm, this, [this] {
        if (m_comm.CommEvent() == CommEvents::Receive) {
            m_awaitingReply = false;
        }
    });
    connect(&m_comm, &MSComm::bytesReceived, this, &ShortReplyWatch::watch);
}

bool ShortReplyWatch::shortOfThreshold() const
{
    const int buffered = m_comm.InBufferCount();
    return m_awaitingReply && buffered > 0 && buffered < m_comm.RThreshold();
}

void ShortReplyWatch::watch()
{
    if (!shortOfThreshold()) {
        m_silence.stop();
        return;
    }
    // The silence is measured from the last byte when the timer strikes, so
    // the bytes that follow need not start it again.
    if (!m_silence.isActive()) {
        m_silence.start(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(rtu::interFrameGapNs(m_comm.baudRate()))));
    }
}

void ShortReplyWatch::look()
{
    if (!shortOfThreshold()) {
        return;
    }
    const std::chrono::nanoseconds gap(rtu::interFrameGapNs(m_comm.baudRate()));
    const std::chrono::nanoseconds quiet =
        std::chrono::steady_clock::now() - m_comm.lastReceivedAt();
    if (quiet < gap) {
        m_silence.start(std::chrono::ceil<std::chrono::milliseconds>(gap - quiet));
        return;
    }
    emit cutShort(m_comm.peekInput());
}

} // namespace console

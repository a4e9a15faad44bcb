/*
 * Starts and stops a poll timer it does not own, with m_started marking the polling as its own.
 */
#include "console/BenchLine.h"

#include <QTimer>

namespace console {

BenchLine::BenchLine(QTimer& poll, Window window, QObject* parent)
    : QObject(parent), m_poll(poll), m_window(std::move(window))
{
}

bool BenchLine::startPolling(int intervalMs)
{
    if (m_poll.isActive()) {
        return false;
    }
    m_poll.setInterval(intervalMs);
    m_poll.start();
    m_started = true;
    emit pollingChanged();
    return true;
}

std::optional<int> BenchLine::pollingInterval() const
{
    return m_poll.isActive() ? std::optional<int>(m_poll.interval()) : std::nullopt;
}

void BenchLine::stopPolling()
{
    // Kept before the flag is cleared, so that pollingChanged() is sent only if polling begun here
    // was stopped.
    const bool stopped = m_started;
    if (m_started) {
        m_poll.stop();
    }
    m_started = false;
    if (stopped) {
        emit pollingChanged();
    }
}

void BenchLine::operatorPolls()
{
    // The timer runs on; stopPolling() will now leave it alone.
    m_started = false;
}

} // namespace console

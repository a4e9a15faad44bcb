/*
 * Passes a handler straight through on a quiet line and otherwise queues it. One single-shot timer
 * serves the whole queue: it is set for the front handler, and runHeld sets it again for the next.
 */
#include "console/QuietLineGate.h"

#include <QTimer>

#include <algorithm>

namespace console {

QuietLineGate::QuietLineGate(std::function<rtu::LineActivity()> line,
                             std::function<int()> pollInterval, QObject* parent)
    : QObject(parent), m_line(std::move(line)), m_pollInterval(std::move(pollInterval)),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &QuietLineGate::runHeld);
}

bool QuietLineGate::run(std::function<void()> handler, bool poll)
{
    if (!m_refusal.isEmpty()) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // A waiting queue blocks the direct path even on a quiet line, so requests keep their order.
    if (m_held.empty() && !rtu::quietAt(seenLine(), now)) {
        handler();
        return true;
    }
    const bool pollHeld =
        std::any_of(m_held.begin(), m_held.end(), [](const Held& held) { return held.poll; });
    // True although this tick is dropped: the poll already queued stands for it.
    if (poll && pollHeld) {
        return true;
    }
    if (m_held.empty()) {
        m_heldSince = now;
    }
    m_held.push_back({std::move(handler), poll});
    runHeld();
    return true;
}

void QuietLineGate::setRefusal(const QString& why)
{
    m_refusal = why;
    if (!why.isEmpty()) {
        m_held.clear();
        m_timer->stop();
    }
}

void QuietLineGate::runHeld()
{
    while (!m_held.empty()) {
        const auto now = std::chrono::steady_clock::now();
        const rtu::LineActivity line = seenLine();
        const auto deadline =
            m_heldSince + rtu::longestHold(line, std::chrono::milliseconds(m_pollInterval()));
        const auto quiet = rtu::quietAt(line, now);
        if (quiet && now < deadline) {
            // Rounded up, since a timer striking a fraction early would find the line still busy.
            m_timer->start(
                std::chrono::ceil<std::chrono::milliseconds>(std::min(*quiet, deadline) - now));
            return;
        }
        // Taken off the queue before it runs, because the handler may itself call run or
        // setRefusal.
        Held due = std::move(m_held.front());
        m_held.pop_front();
        // The next handler's longest hold counts from here, not from when it was queued.
        m_heldSince = now;
        // A poll held back past "停止" does not go out.
        if (!due.poll || m_pollInterval() > 0) {
            due.handler();
        }
    }
}

} // namespace console

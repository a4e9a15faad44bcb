#pragma once

#include "link/QuietLine.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>

class QTimer;

namespace console {

// Never talk over the sensor: a request handler that falls due while a reply
// is still arriving (rtu::quietAt) is held and run, unchanged and as a whole,
// once the line is quiet, and at most rtu::longestHold later. Polls falling
// due while one is held do not stack, and a held poll does not run once
// polling has stopped. Handlers run on the event loop of the gate's thread.
class QuietLineGate : public QObject
{
    Q_OBJECT

public:
    // `line` reads the line as it is now; `pollInterval` is the running poll
    // interval in milliseconds, 0 when not polling.
    QuietLineGate(std::function<rtu::LineActivity()> line, std::function<int()> pollInterval,
                  QObject* parent = nullptr);

    // Runs `handler` now when the line allows, else holds it; `poll` marks a
    // poll tick. False, with nothing run or held, while the gate refuses.
    bool run(std::function<void()> handler, bool poll);

    // While `why` is set (the line is only listened to, say), every handler
    // is refused before it runs, and those held are dropped: nothing goes
    // out. The caller tells the operator `why`. Empty lets them through again.
    void setRefusal(const QString& why);
    const QString& refusal() const { return m_refusal; }

    // Requests held back at the moment.
    std::size_t held() const { return m_held.size(); }

    // Another sender on the same line (the line monitor's own frames) tells
    // what its exchange in flight does to the line: the gate sees the line
    // through it. An empty function takes it away.
    using LineOverlay = std::function<rtu::LineActivity(const rtu::LineActivity&)>;
    void setLineOverlay(LineOverlay overlay) { m_overlay = std::move(overlay); }

private:
    void runHeld();
    rtu::LineActivity seenLine() const { return m_overlay ? m_overlay(m_line()) : m_line(); }

    struct Held
    {
        std::function<void()> handler;
        bool poll;
    };

    std::function<rtu::LineActivity()> m_line;
    LineOverlay m_overlay;
    std::function<int()> m_pollInterval;
    std::deque<Held> m_held;
    QString m_refusal;
    std::chrono::steady_clock::time_point m_heldSince{};
    QTimer* m_timer = nullptr;
};

} // namespace console

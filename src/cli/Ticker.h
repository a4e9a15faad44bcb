#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace cli {

// Calls back on a fixed cadence from the event loop, the n-th time at
// start + n × interval however long each call took; ticks missed while the
// program was busy are dropped, never bunched. On Linux a timerfd keeps the
// cadence to the kernel's timer: Qt rounds each of its own waits up to the
// next whole millisecond, which would put up to 1 ms of jitter on every
// request.
class Ticker : public QObject
{
    Q_OBJECT

public:
    Ticker(std::chrono::milliseconds interval, std::function<void()> onTick,
           QObject* parent = nullptr);
    ~Ticker() override;

    void start();
    void stop();

private:
    std::chrono::milliseconds m_interval;
    std::function<void()> m_onTick;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timer; // where there is no timerfd
};

} // namespace cli

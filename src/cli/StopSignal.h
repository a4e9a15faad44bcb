#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace cli {

// Turns SIGINT and SIGTERM into a call on the event loop, so a long command
// can stop cleanly and say what it has. A second signal ends the program at
// once, as if nothing had been installed.
class StopSignal : public QObject
{
    Q_OBJECT

public:
    explicit StopSignal(std::function<void()> onStop, QObject* parent = nullptr);
    ~StopSignal() override;

private:
    std::function<void()> m_onStop;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace cli

#pragma once

#include "bus/RequestCore.h"

#include <QObject>
#include <QTimer>

class QSerialPort;

namespace bus {

// The request core on an open QSerialPort, driven by its signals and two
// timers on Qt's event loop. Nothing blocks and no event loop is nested, so
// it runs in a window's thread.
class RequestEngine : public QObject, public RequestCore
{
    Q_OBJECT

public:
    RequestEngine(QSerialPort& port, int baud, QObject* parent = nullptr);
    ~RequestEngine() override;

private:
    void onError();

    int descriptor() const override;
    void armSilence(std::chrono::nanoseconds after) override;
    void stopSilence() override;
    bool silenceArmed() const override;
    void armTimeout(std::chrono::nanoseconds after) override;
    void stopTimeout() override;
    void takeBuffered(std::vector<std::uint8_t>& into) override;
    void writeRest(std::span<const std::uint8_t> rest) override;
    void discardInput() override;

    QSerialPort& m_port;
    QTimer m_silence;
    QTimer m_timeout;
};

} // namespace bus

#pragma once

#include "bus/Line.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

class QSerialPort;

namespace bus {

// A serial line on an open QSerialPort, driven by its signals and a timer on
// Qt's event loop: the window's line, and the command line's where it has no
// loop of its own. Nothing blocks and no event loop is nested, so it runs in
// a window's thread. The port outlives the line.
class SerialPortLine : public QObject, public Line
{
    Q_OBJECT

public:
    SerialPortLine(QSerialPort& port, int baud, QObject* parent = nullptr);
    ~SerialPortLine() override;

    void setUser(LineUser* user) override { m_user = user; }
    LineClock::time_point send(std::span<const std::uint8_t> frame) override;
    void wakeAt(LineClock::time_point at) override;
    void cancelWake() override;
    void expectBytes(std::size_t bytes) override;
    void discardInput() override;
    int characterRate() const override { return m_baud; }
    // The port has been set to `baud`: the line's times follow it.
    void setBaud(int baud) { m_baud = baud; }

private:
    void onError();
    void reportLoss();
    // Where the open port's device is, for asking whether it is still there.
    QString devicePath() const;
    void onWake();
    // Hands over what the port has buffered and what the terminal holds
    // below its VMIN.
    void takeAll();
    void deliver(std::span<const std::uint8_t> bytes);
    void setWakeThreshold(std::size_t bytes);

    QSerialPort& m_port;
    int m_baud;
    LineUser* m_user = nullptr;
    QTimer m_wake;
    LineClock::time_point m_wakeAt;
    // Counts the wakes asked for and dropped, so that a strike knows whether
    // it is still the one asked for.
    std::uint64_t m_wakeAsked = 0;
    unsigned m_wakeThreshold = 0; // the terminal's VMIN as last set
    std::string m_why;            // of the last loss
    bool m_lossReported = false;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace bus

#pragma once

#include "bus/RequestCore.h"
#include "bus/SerialPortLine.h"

#include <QObject>

class QSerialPort;

namespace bus {

// The request core on an open QSerialPort, on Qt's event loop, as one object
// a window owns and may delete later (from within a request's `done`, say).
// The port outlives it.
class RequestEngine : public QObject
{
    Q_OBJECT

public:
    RequestEngine(QSerialPort& port, int baud, QObject* parent = nullptr);

    bool start(const Request& request, RequestCore::Done done)
    {
        return m_core.start(request, std::move(done));
    }
    void cancel() { m_core.cancel(); }
    bool busy() const { return m_core.busy(); }
    void setTap(RequestCore::Tap tap) { m_core.setTap(std::move(tap)); }

private:
    SerialPortLine m_line;
    RequestCore m_core;
};

} // namespace bus

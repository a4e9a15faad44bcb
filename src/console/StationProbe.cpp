#include "console/StationProbe.h"

#include "console/ReplyTexts.h"
#include "console/SystemText.h"

#include "bus/LineOpening.h"
#include "bus/RequestEngine.h"
#include "link/FrameMeaning.h"
#include "link/LineTiming.h"
#include "link/ReplyDecoder.h"
#include "serial/DeviceInventory.h"
#include "util/SystemReason.h"

#include <QPointer>
#include <QSerialPort>

#include <algorithm>
#include <cerrno>

namespace console {

// Each opening has a port and an engine of its own, the port a child of the
// engine: an engine left to be deleted later never sees the next line.
struct StationProbe::Engine
{
    QPointer<bus::RequestEngine> requests;
    QSerialPort* port = nullptr;
    int baud = 9600;
    QString location;
};

StationProbe::StationProbe() : m_engine(std::make_unique<Engine>()) {}

StationProbe::~StationProbe()
{
    delete m_engine->requests;
}

std::optional<QString> StationProbe::open(const QString& location, int baud)
{
    close();
    auto port = std::make_unique<QSerialPort>();
    if (const auto failed = bus::openLine(*port, location, baud)) {
        return serial::openFailureText(*failed);
    }
    m_engine->baud = baud;
    m_engine->location = location;
    m_engine->requests = new bus::RequestEngine(*port, baud, this);
    m_engine->port = port.release();
    m_engine->port->setParent(m_engine->requests);
    if (m_tap) {
        m_engine->requests->setTap(m_tap);
    }
    return std::nullopt;
}

void StationProbe::ask(int station, int timeoutMs)
{
    bus::RequestEngine* requests = m_engine->requests;
    if (requests == nullptr) {
        return;
    }
    bus::Request request;
    request.frame = rtu::queryFrame(static_cast<std::uint8_t>(station), 3, 0, 1);
    // The engine starts its time-out once the request is out on the wire; a
    // station's time-out counts from the write, so that a scan of silent
    // stations takes the time-out for each and no more.
    const auto requestWireMs =
        (rtu::wireTimeNs(request.frame.size(), m_engine->baud) + 999'999) / 1'000'000;
    request.timeout =
        std::chrono::milliseconds(std::max<std::int64_t>(1, timeoutMs - requestWireMs));
    const rtu::RequestFrame frame = request.frame;
    requests->start(request, [this, station, frame](const bus::Result& result) {
        const double replyMs = std::chrono::duration<double, std::milli>(result.replyTime).count();
        switch (result.outcome) {
        case bus::Outcome::Answered: {
            // One register: seven bytes, the direction in tenths of a degree.
            const auto decoded =
                rtu::decodeReply(rtu::ReplyKind::Measurement, 7, result.reply, frame);
            const QString direction =
                decoded.registers.empty() ? QString() : registerText(decoded.registers.front());
            emit answered(station, direction, replyMs);
            return;
        }
        case bus::Outcome::Exception: {
            // Someone is there, only not a sensor that holds register 0.
            const std::string name = rtu::exceptionName(result.exceptionCode);
            emit answered(station, QStringLiteral("异常应答：%1").arg(QString::fromStdString(name)),
                          replyMs);
            return;
        }
        case bus::Outcome::PortFailed: {
            // A pulled adapter leaves the port reporting whatever it last
            // saw; that its path leads nowhere now is what tells.
            const QString why = serial::systemInventory().exists(m_engine->location)
                                    ? systemTextInWords(result.portError)
                                    : QString::fromStdString(util::systemReason(ENXIO));
            close();
            emit lineLost(why);
            return;
        }
        case bus::Outcome::Damaged:
            // Something answered at this address, only not intact: a sensor
            // on a noisy line, or two stations at one address.
            emit answered(station, QStringLiteral("应答损坏（CRC 错误或不完整）"), replyMs);
            return;
        case bus::Outcome::TimedOut:
            emit silent(station);
            return;
        }
    });
}

void StationProbe::close()
{
    if (bus::RequestEngine* requests = m_engine->requests) {
        requests->cancel();
        m_engine->port->close();
        // Not deleted here: close() may be called from the engine's own
        // completion call.
        requests->deleteLater();
        m_engine->requests = nullptr;
        m_engine->port = nullptr;
    }
}

} // namespace console

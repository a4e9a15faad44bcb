#include "bus/RequestEngine.h"

#include <QSerialPort>

namespace bus {

RequestEngine::RequestEngine(QSerialPort& port, int baud, QObject* parent)
    : QObject(parent), RequestCore(baud), m_port(port)
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    m_timeout.setSingleShot(true);
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, [this] { silenceDue(); });
    connect(&m_timeout, &QTimer::timeout, this, [this] { timeoutDue(); });
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        received({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size())});
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &RequestEngine::onError);
}

RequestEngine::~RequestEngine()
{
    restoreWake();
}

void RequestEngine::onError()
{
    const QSerialPort::SerialPortError error = m_port.error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        return;
    }
    if (busy() && (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                   error == QSerialPort::WriteError)) {
        const QString why = m_port.errorString();
        m_port.clearError();
        portFailed(why);
        return;
    }
    m_port.clearError();
}

int RequestEngine::descriptor() const
{
#ifdef Q_OS_UNIX
    return m_port.isOpen() ? m_port.handle() : -1;
#else
    return -1;
#endif
}

void RequestEngine::armSilence(std::chrono::nanoseconds after)
{
    m_silence.start(wholeMillisecondsAbove(after));
}

void RequestEngine::stopSilence()
{
    m_silence.stop();
}

bool RequestEngine::silenceArmed() const
{
    return m_silence.isActive();
}

void RequestEngine::armTimeout(std::chrono::nanoseconds after)
{
    m_timeout.start(wholeMillisecondsAbove(after));
}

void RequestEngine::stopTimeout()
{
    m_timeout.stop();
}

void RequestEngine::takeBuffered(std::vector<std::uint8_t>& into)
{
    const QByteArray buffered = m_port.readAll();
    into.insert(into.end(), buffered.begin(), buffered.end());
}

void RequestEngine::writeRest(std::span<const std::uint8_t> rest)
{
    m_port.write(reinterpret_cast<const char*>(rest.data()), static_cast<qint64>(rest.size()));
    m_port.flush();
}

void RequestEngine::discardInput()
{
    m_port.clear(QSerialPort::Input);
}

} // namespace bus

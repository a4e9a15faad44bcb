#include "serial/MSComm.h"

#include "serial/CommEvents.h"
#include "serial/PortName.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <chrono>

namespace {

struct LineSettings
{
    qint32 baud;
    QSerialPort::Parity parity;
    QSerialPort::DataBits dataBits;
    QSerialPort::StopBits stopBits;
};

bool parseSettings(const QString& text, LineSettings& out)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^\\s*(\\d{1,7})\\s*,\\s*([NEOMSneoms])\\s*,\\s*([5-8])\\s*,\\s*(1|1\\.5|2)\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch()) {
        return false;
    }
    out.baud = match.captured(1).toInt();
    if (out.baud <= 0) {
        return false;
    }
    switch (match.captured(2).toUpper().at(0).toLatin1()) {
    case 'E':
        out.parity = QSerialPort::EvenParity;
        break;
    case 'O':
        out.parity = QSerialPort::OddParity;
        break;
    case 'M':
        out.parity = QSerialPort::MarkParity;
        break;
    case 'S':
        out.parity = QSerialPort::SpaceParity;
        break;
    default:
        out.parity = QSerialPort::NoParity;
        break;
    }
    out.dataBits = static_cast<QSerialPort::DataBits>(match.captured(3).toInt());
    const QString stop = match.captured(4);
    out.stopBits = stop == QLatin1String("2")     ? QSerialPort::TwoStop
                   : stop == QLatin1String("1.5") ? QSerialPort::OneAndHalfStop
                                                  : QSerialPort::OneStop;
    return true;
}

} // namespace

MSComm::MSComm(QObject* parent) : QObject(parent)
{
    if (QCoreApplication::instance() != nullptr) {
        m_folder = QCoreApplication::applicationDirPath();
    }
    connect(&m_port, &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &MSComm::onError);
}

MSComm::~MSComm()
{
    // Closing is all that is left; no event may reach a half-destroyed owner.
    m_port.disconnect(this);
    m_port.close();
}

void MSComm::setPortFolder(const QString& folder)
{
    m_folder = folder;
}

bool MSComm::setCommPort(int port)
{
    if (port < 1 || port > 255 || m_port.isOpen()) {
        return false;
    }
    m_commPort = port;
    return true;
}

bool MSComm::setSettings(const QString& settings)
{
    LineSettings parsed{};
    if (!parseSettings(settings, parsed)) {
        return false;
    }
    m_settings = settings;
    return !m_port.isOpen() || applySettings();
}

bool MSComm::applySettings()
{
    LineSettings line{};
    if (!parseSettings(m_settings, line)) {
        return false;
    }
    return m_port.setBaudRate(line.baud) && m_port.setParity(line.parity) &&
           m_port.setDataBits(line.dataBits) && m_port.setStopBits(line.stopBits) &&
           m_port.setFlowControl(QSerialPort::NoFlowControl);
}

bool MSComm::PortOpen() const
{
    return m_port.isOpen();
}

bool MSComm::setPortOpen(bool open)
{
    if (!open) {
        m_port.close();
        return true;
    }
    if (m_port.isOpen()) {
        return true;
    }
    m_port.setPortName(portLocation(m_commPort, m_folder));
    m_in.clear();
    m_thresholdRaised = false;
    m_overflowRaised = false;
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_openError = m_port.errorString();
        m_port.clearError();
        return false;
    }
    m_openError.clear();
    if (!applySettings()) {
        m_openError = m_port.errorString();
        m_port.close();
        return false;
    }
    return true;
}

void MSComm::setInBufferCount(int count)
{
    if (count != 0) {
        return;
    }
    m_in.clear();
    m_thresholdRaised = false;
    m_overflowRaised = false;
    if (m_port.isOpen()) {
        m_port.clear(QSerialPort::Input);
    }
}

void MSComm::setOutBufferCount(int count)
{
    if (count == 0 && m_port.isOpen()) {
        m_port.clear(QSerialPort::Output);
    }
}

void MSComm::releaseLine()
{
    if (m_released) {
        return;
    }
    m_released = ReleasedLine{m_port.isOpen(), m_commPort, m_settings, m_rThreshold};
    m_port.close();
}

bool MSComm::reclaimLine()
{
    if (!m_released) {
        return true;
    }
    const ReleasedLine line = *m_released;
    m_released.reset();
    m_port.close();
    m_commPort = line.commPort;
    m_settings = line.settings;
    m_rThreshold = line.rThreshold;
    if (!line.open) {
        return true;
    }
    // Opening starts with an empty buffer: whatever came in meanwhile was the
    // other owner's.
    if (!setPortOpen(true)) {
        return false;
    }
    setRThreshold(line.rThreshold);
    return true;
}

void MSComm::setRThreshold(int threshold)
{
    m_rThreshold = threshold < 0 ? 0 : threshold;
    m_thresholdRaised = false;
    checkThreshold();
}

bool MSComm::Output(const QByteArray& bytes)
{
    if (!m_port.isOpen()) {
        return false;
    }
    // Timed as the bytes start out: the far end may read them before write
    // and flush return.
    const qint64 sentAt = steadyNowNs();
    const bool written = m_port.write(bytes) == bytes.size();
    // Hand the bytes to the driver now rather than at the next event loop pass.
    m_port.flush();
    if (written) {
        emit bytesSent(bytes, sentAt);
    }
    return written;
}

qint64 MSComm::steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray MSComm::Input()
{
    QByteArray taken;
    if (m_inputLen == 0 || m_inputLen >= m_in.size()) {
        taken.swap(m_in);
    } else {
        taken = m_in.left(m_inputLen);
        m_in.remove(0, m_inputLen);
    }
    if (m_in.size() < m_rThreshold) {
        m_thresholdRaised = false;
    }
    if (m_in.size() < m_inBufferSize) {
        m_overflowRaised = false;
    }
    return taken;
}

void MSComm::onReadyRead()
{
    const QByteArray arrived = m_port.readAll();
    const qint64 arrivedAt = steadyNowNs();
    const qsizetype room = m_inBufferSize - m_in.size();
    if (arrived.size() > room) {
        // A full buffer drops what does not fit and says so once, so noise
        // on the line cannot grow memory without bound.
        m_in.append(arrived.left(room > 0 ? room : 0));
        if (!m_overflowRaised) {
            m_overflowRaised = true;
            raise(CommEvents::RxOver);
        }
    } else {
        m_in.append(arrived);
    }
    checkThreshold();
    if (!arrived.isEmpty()) {
        emit bytesReceived(arrived, arrivedAt);
    }
}

void MSComm::checkThreshold()
{
    if (m_rThreshold > 0 && !m_thresholdRaised && m_in.size() >= m_rThreshold) {
        m_thresholdRaised = true;
        raise(CommEvents::Receive);
    }
}

void MSComm::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
        // The device is gone or unusable. Close it at once: a vanished tty
        // keeps reporting readable, which would otherwise spin, and a pulled
        // adapter reports many errors where one event is enough.
        if (m_port.isOpen()) {
            m_port.close();
            m_port.clearError();
            raise(CommEvents::DeviceLost);
        }
        break;
    case QSerialPort::WriteError:
        if (m_port.isOpen()) {
            m_port.clearError();
            raise(CommEvents::TxFull);
        }
        break;
    default:
        // Open failures are returned by setPortOpen; the rest is not a line event.
        break;
    }
}

void MSComm::raise(int event)
{
    m_commEvent = event;
    emit OnComm();
}

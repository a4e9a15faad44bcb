#include "serial/MSComm.h"

#include "serial/CommEvents.h"
#include "serial/ExclusiveOpen.h"
#include "serial/LineLoss.h"
#include "serial/PortName.h"
#include "serial/SerialErrorText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopedValueRollback>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

#include <chrono>

namespace serial {

namespace {

// How often a vanished line is looked for: a replugged adapter is back within
// a poll or two, at the cost of a stat() twice a second while it is away.
constexpr int lineWatchMs = 500;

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
    m_lineWatch.setInterval(lineWatchMs);
    connect(&m_lineWatch, &QTimer::timeout, this, &MSComm::checkLineBack);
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
    m_baud = parsed.baud;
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
        stopWatching();
        m_port.close();
        return true;
    }
    if (m_port.isOpen()) {
        return true;
    }
    const bool opened = openLine();
    // Opening on purpose ends the watch, unless it was the watched line and
    // it is still away.
    if (watchingForLine() && (opened || m_commPort != m_lostPort)) {
        const bool back =
            opened && m_commPort == m_lostPort && (m_watchingMissing || m_openedPath == m_lostPath);
        const bool missing = m_watchingMissing;
        stopWatching();
        if (back && missing) {
            emit lineAppeared();
        } else if (back) {
            emit lineRegained();
        }
    }
    // A device that does not exist may yet be plugged in: it is opened then.
    // A busy one or one that may not be opened stays as the failure says.
    if (!opened && !watchingForLine() && m_openFailure.cause == OpenFailure::Cause::NoDevice) {
        startWatching(m_openedPath, true);
    }
    return opened;
}

bool MSComm::openLine()
{
    m_openedPath = portLocation(m_commPort, m_folder);
    rearm();
    m_in.clear();
    m_thresholdRaised = false;
    m_overflowRaised = false;
    if (const auto failed = openExclusively(m_port, m_openedPath, m_inventory)) {
        m_openFailure = *failed;
        m_openError = failed->systemText;
        return false;
    }
    m_openError.clear();
    m_openFailure = {};
    if (!applySettings()) {
        m_openError = serialPortReason(m_port.error(), m_port.errorString());
        m_openFailure = {OpenFailure::Cause::Other, m_openedPath, m_openError};
        m_port.clearError();
        m_port.close();
        return false;
    }
    return true;
}

void MSComm::checkLineBack()
{
    // While another owner has the device, a line coming back is theirs.
    if (lineReleased()) {
        return;
    }
    if (m_port.isOpen() || m_commPort != m_lostPort) {
        stopWatching();
        return;
    }
    // A device node can appear before it may be opened (udev sets its
    // permissions a moment later): a failed open just waits for the next look.
    // A lost line is looked for where it was; a missing device wherever its
    // port number leads now (a COMn link made after the port was chosen).
    const QString path = m_watchingMissing ? portLocation(m_lostPort, m_folder) : m_lostPath;
    if (m_inventory.exists(path) && openLine()) {
        const bool missing = m_watchingMissing;
        stopWatching();
        if (missing) {
            emit lineAppeared();
        } else {
            emit lineRegained();
        }
    }
}

void MSComm::startWatching(const QString& path, bool missing)
{
    m_lostPath = path;
    m_lostPort = m_commPort;
    m_watchingMissing = missing;
    m_lineWatch.start();
}

void MSComm::stopWatching()
{
    m_lineWatch.stop();
    m_lostPath.clear();
    m_watchingMissing = false;
}

void MSComm::setInBufferCount(int count)
{
    if (count != 0) {
        return;
    }
    rearm();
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
    m_released =
        ReleasedLine{m_port.isOpen(), m_openedPath, m_commPort, m_settings, m_baud, m_rThreshold};
    // A receive event still queued belongs to the line given away.
    rearm();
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
    m_baud = line.baud;
    m_rThreshold = line.rThreshold;
    if (!line.open) {
        return true;
    }
    // Opening starts with an empty buffer: whatever came in meanwhile was the
    // other owner's.
    if (!setPortOpen(true)) {
        if (m_openFailure.cause == OpenFailure::Cause::NoDevice) {
            // Gone while the other owner had it: lost, as if while open here,
            // and looked for where it was.
            startWatching(line.path, false);
            raise(CommEvents::DeviceLost);
            emit lineLost(openFailureText(m_openFailure));
        }
        return false;
    }
    setRThreshold(line.rThreshold);
    return true;
}

void MSComm::setRThreshold(int threshold)
{
    m_rThreshold = threshold < 0 ? 0 : threshold;
    rearm();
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
    m_lastSentAt = std::chrono::steady_clock::now();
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
    if (!arrived.isEmpty()) {
        m_lastReceivedAt = std::chrono::steady_clock::now();
    }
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
    case QSerialPort::ReadError: {
        if (!m_port.isOpen()) {
            break;
        }
        const std::optional<int> gone =
            lostLineReason(error, lineStateOf(m_port.handle(), m_openedPath, m_inventory));
        if (!gone) {
            // The line is there: the read found nothing, the input having
            // been emptied between the port's readable notice and its read,
            // or met a passing EAGAIN or EINTR. The port stops reading after
            // a resource error; a read of its buffer starts it again.
            m_port.clearError();
            onReadyRead();
            break;
        }
        // The device is gone. Close it at once: a vanished tty keeps
        // reporting readable, which would otherwise spin, and a pulled
        // adapter reports many errors where one event is enough.
        const QString why = serialSystemReason(*gone);
        m_port.close();
        m_port.clearError();
        m_lostPath = m_openedPath;
        m_lostPort = m_commPort;
        m_lineWatch.start();
        raise(CommEvents::DeviceLost);
        emit lineLost(why);
        break;
    }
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
    // One pending event of each kind: the handler reads the whole buffer,
    // so two receive events for it would be one too many.
    bool merged = false;
    for (PendingEvent& pending : m_pending) {
        if (pending.event == event) {
            pending.generation = m_generation;
            merged = true;
        }
    }
    if (!merged) {
        m_pending.append({event, m_generation});
    }
    if (!m_deliveryPosted) {
        m_deliveryPosted = true;
        QMetaObject::invokeMethod(this, &MSComm::deliver, Qt::QueuedConnection);
    }
}

void MSComm::deliver()
{
    m_deliveryPosted = false;
    // A handler that runs an event loop of its own (a message box) gets the
    // events raised meanwhile after it returns, never inside itself.
    if (m_delivering) {
        return;
    }
    const QScopedValueRollback delivering(m_delivering, true);
    while (!m_pending.isEmpty()) {
        const PendingEvent pending = m_pending.takeFirst();
        if (pending.event == CommEvents::Receive && pending.generation != m_generation) {
            continue;
        }
        m_commEvent = pending.event;
        emit OnComm();
    }
}

std::chrono::steady_clock::time_point MSComm::lastReceivedAt() const
{
#ifdef Q_OS_UNIX
    int waiting = 0;
    if (m_port.isOpen() && ::ioctl(static_cast<int>(m_port.handle()), FIONREAD, &waiting) == 0 &&
        waiting > 0) {
        return std::chrono::steady_clock::now();
    }
#endif
    return m_lastReceivedAt;
}

bool MSComm::receivePending() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [this](const PendingEvent& pending) {
        return pending.event == CommEvents::Receive && pending.generation == m_generation;
    });
}

int MSComm::baudRate() const
{
    return m_baud;
}

} // namespace serial

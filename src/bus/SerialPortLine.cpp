#include "bus/SerialPortLine.h"

#include "bus/RequestCore.h"
#include "serial/LineLoss.h"
#include "serial/SerialErrorText.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace bus {

SerialPortLine::SerialPortLine(QSerialPort& port, int baud, QObject* parent)
    : QObject(parent), m_port(port), m_baud(baud)
{
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &SerialPortLine::onWake);
    connect(&m_port, &QSerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAll();
        deliver({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size())});
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortLine::onError);
    m_bytes.reserve(256);
}

SerialPortLine::~SerialPortLine()
{
    // The terminal's VMIN back to QSerialPort's own 0, for whoever uses the
    // port next.
    setWakeThreshold(0);
}

void SerialPortLine::onError()
{
    const QSerialPort::SerialPortError error = m_port.error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        return;
    }
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        // The port's own error cannot tell a read that found nothing from a
        // line that went away (see LineLoss.h): the line itself is asked.
        const std::optional<int> gone = serial::lostLineReason(
            error, serial::lineStateOf(m_port.handle(), devicePath(), serial::systemInventory()));
        m_port.clearError();
        if (!gone) {
            // The port stops reading after a resource error; a read of its
            // buffer starts it again.
            const QByteArray bytes = m_port.readAll();
            deliver({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size())});
            return;
        }
        m_why = serial::serialSystemReason(*gone).toStdString();
        reportLoss();
        return;
    }
    const QString why = serial::serialPortReason(error, m_port.errorString());
    m_port.clearError();
    if (error == QSerialPort::WriteError) {
        m_why = why.toStdString();
        reportLoss();
    }
}

QString SerialPortLine::devicePath() const
{
#ifdef Q_OS_UNIX
    // Qt names a port by its path below /dev ("ttyUSB0", "pts/3").
    const QString name = m_port.portName();
    return name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name;
#else
    return m_port.portName();
#endif
}

void SerialPortLine::reportLoss()
{
    if (m_lossReported) {
        return;
    }
    // From the loop: the error may have come from within a write the user
    // asked for.
    m_lossReported = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_lossReported = false;
            if (m_user != nullptr) {
                m_user->lineLost(m_why);
            }
        },
        Qt::QueuedConnection);
}

LineClock::time_point SerialPortLine::send(std::span<const std::uint8_t> frame)
{
    const auto at = LineClock::now();
#ifdef Q_OS_UNIX
    // Straight to the descriptor: QSerialPort's own write path would buffer
    // the frame and wake the event loop once more to write it, and then again
    // when the line can take more, a cost every request would pay.
    const ssize_t written =
        m_port.isOpen() ? ::write(static_cast<int>(m_port.handle()), frame.data(), frame.size())
                        : -1;
    if (written == static_cast<ssize_t>(frame.size())) {
        return at;
    }
    frame = frame.subspan(written > 0 ? static_cast<std::size_t>(written) : 0);
#endif
    m_port.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    m_port.flush();
    return at;
}

void SerialPortLine::wakeAt(LineClock::time_point at)
{
    ++m_wakeAsked;
    m_wakeAt = at;
    const auto after = std::max(at - LineClock::now(), LineClock::duration::zero());
    m_wake.start(wholeMillisecondsAbove(after));
}

void SerialPortLine::cancelWake()
{
    ++m_wakeAsked;
    m_wake.stop();
}

void SerialPortLine::onWake()
{
    const auto asked = m_wakeAsked;
    takeAll();
    if (m_user == nullptr || asked != m_wakeAsked) {
        return; // moved or dropped while the bytes were handed over
    }
    const auto now = LineClock::now();
    if (now < m_wakeAt) {
        m_wake.start(wholeMillisecondsAbove(m_wakeAt - now));
        return;
    }
    m_user->wake(now);
}

void SerialPortLine::takeAll()
{
    m_bytes.clear();
    const QByteArray buffered = m_port.readAll();
    m_bytes.insert(m_bytes.end(), buffered.begin(), buffered.end());
#ifdef Q_OS_UNIX
    // Bytes short of the terminal's VMIN never made the port readable.
    if (m_port.isOpen()) {
        std::uint8_t chunk[256];
        for (ssize_t n; (n = ::read(static_cast<int>(m_port.handle()), chunk, sizeof chunk)) > 0;) {
            m_bytes.insert(m_bytes.end(), chunk, chunk + n);
        }
    }
#endif
    if (!m_bytes.empty()) {
        deliver(m_bytes);
    }
}

void SerialPortLine::deliver(std::span<const std::uint8_t> bytes)
{
    if (m_user != nullptr && !bytes.empty()) {
        m_user->bytesArrived(bytes, LineClock::now());
    }
}

void SerialPortLine::expectBytes(std::size_t bytes)
{
    setWakeThreshold(bytes);
}

void SerialPortLine::setWakeThreshold(std::size_t bytes)
{
#ifdef Q_OS_UNIX
    // The terminal's VMIN: poll() reports the line readable only once this
    // many bytes are in, so a reply trickling in at 9600 baud returns to the
    // program once or twice instead of once a byte (the kernel still looks
    // at every byte). It never holds back an answer: the core asks for no
    // more than the shortest answer still possible, and a wake reads what
    // stays below it.
    const auto wanted = static_cast<cc_t>(std::min<std::size_t>(bytes, 255));
    if (wanted == m_wakeThreshold || !m_port.isOpen()) {
        return;
    }
    const int line = static_cast<int>(m_port.handle());
    termios settings{};
    if (::tcgetattr(line, &settings) != 0) {
        return;
    }
    settings.c_cc[VMIN] = wanted;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(line, TCSANOW, &settings) == 0) {
        m_wakeThreshold = wanted;
    }
#else
    Q_UNUSED(bytes);
#endif
}

void SerialPortLine::discardInput()
{
    m_port.clear(QSerialPort::Input);
}

} // namespace bus

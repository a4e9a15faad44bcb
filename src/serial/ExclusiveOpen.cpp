#include "serial/ExclusiveOpen.h"

#include "serial/LockHolder.h"
#include "serial/SerialErrorText.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace serial {

namespace {

#ifdef Q_OS_UNIX

// Why another master holds the device: how it showed, and who it is when a
// lock file says.
OpenFailure heldElsewhere(const QString& path, const QString& device, const char* how)
{
    QString holder = lockHolder(device);
    if (holder.isEmpty() && path != device) {
        holder = lockHolder(path);
    }
    const QString said = QCoreApplication::translate("SerialPort", how);
    return {OpenFailure::Cause::Busy, path,
            holder.isEmpty()
                ? QCoreApplication::translate("SerialPort", "设备 %1 %2").arg(device, said)
                : QCoreApplication::translate("SerialPort", "设备 %1 %2（%3）")
                      .arg(device, said, holder)};
}

constexpr const char* kHeldOpen = QT_TRANSLATE_NOOP("SerialPort", "已被其他程序独占打开");
constexpr const char* kLocked = QT_TRANSLATE_NOOP("SerialPort", "已被其他程序锁定");

// The lock on the device, a child of the port it was taken for: released
// once the port has closed (QSerialPort::close closes its descriptor before
// QIODevice announces the close), or with the port.
class DeviceHold : public QObject
{
public:
    explicit DeviceHold(QSerialPort& port) : QObject(&port)
    {
        connect(&port, &QIODevice::aboutToClose, this, &DeviceHold::release);
    }
    ~DeviceHold() override { release(); }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;

    void hold(int descriptor)
    {
        release();
        m_descriptor = descriptor;
    }

    void release()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }

private:
    int m_descriptor = -1;
};

QSerialPort::SerialPortError portErrorOf(int number)
{
    switch (number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QSerialPort::DeviceNotFoundError;
    case EACCES:
    case EPERM:
    case EBUSY:
        return QSerialPort::PermissionError;
    default:
        return QSerialPort::OpenError;
    }
}

#endif

} // namespace

QString devicePathOf(const QString& path)
{
#ifdef Q_OS_UNIX
    const QString device = QFileInfo(path).canonicalFilePath();
    return device.isEmpty() ? path : device;
#else
    return path;
#endif
}

std::optional<OpenFailure> openExclusively(QSerialPort& port, const QString& path,
                                           const DeviceInventory& inventory,
                                           QIODevice::OpenMode mode)
{
    const QString device = devicePathOf(path);
#ifdef Q_OS_UNIX
    const int access = mode == QIODevice::ReadOnly ? O_RDONLY : O_RDWR;
    const int held =
        ::open(QFile::encodeName(device).constData(), access | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (held < 0) {
        const int number = errno;
        if (number == EBUSY) {
            return heldElsewhere(path, device, kHeldOpen);
        }
        return classifyOpenFailure(path, portErrorOf(number), serialSystemReason(number),
                                   inventory);
    }
    // Any other failure of flock (a file system without locks) leaves the
    // device to Qt's lock file and the tty's exclusive mode.
    if (::flock(held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(held);
        return heldElsewhere(path, device, kLocked);
    }
#ifdef TIOCGEXCL
    // A program that takes no such lock but opened the tty in its exclusive
    // mode (as every Qt program does, by whatever name) holds it too; only
    // root gets this far then, and is refused like anyone else.
    int exclusive = 0;
    if (::ioctl(held, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        ::close(held);
        return heldElsewhere(path, device, kHeldOpen);
    }
#endif
#endif
    port.setPortName(device);
    if (!port.open(mode)) {
        const QSerialPort::SerialPortError error = port.error();
        const QString portText = port.errorString();
        port.clearError();
#ifdef Q_OS_UNIX
        ::close(held);
        // The device opened above, so a refusal now is a lock file of
        // another program's, or the tty's exclusive mode set meanwhile.
        if (error == QSerialPort::PermissionError) {
            return heldElsewhere(path, device, kLocked);
        }
#endif
        return classifyOpenFailure(path, error, serialPortReason(error, portText), inventory);
    }
#ifdef Q_OS_UNIX
    DeviceHold* hold = nullptr;
    for (QObject* child : port.children()) {
        if (auto* existing = dynamic_cast<DeviceHold*>(child)) {
            hold = existing;
        }
    }
    if (hold == nullptr) {
        hold = new DeviceHold(port);
    }
    hold->hold(held);
#endif
    return std::nullopt;
}

} // namespace serial

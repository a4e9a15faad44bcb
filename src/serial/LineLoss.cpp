#include "serial/LineLoss.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#endif

namespace serial {

LineState lineStateOf(qintptr handle, const QString& path, const DeviceInventory& inventory)
{
    LineState state;
    state.pathLeadsToDevice = inventory.exists(path);
#ifdef Q_OS_UNIX
    state.handleAsked = true;
    const int fd = static_cast<int>(handle);
    pollfd line{fd, POLLIN, 0};
    if (::poll(&line, 1, 0) < 0) {
        state.handleError = errno;
        return state;
    }
    // A tty hung up (a pulled USB adapter) or a pseudo-terminal whose other
    // side closed reports POLLHUP; a handle that is no longer open, POLLNVAL.
    if ((line.revents & (POLLHUP | POLLNVAL)) != 0) {
        state.handleError = ENXIO;
        return state;
    }
    if ((line.revents & POLLERR) != 0) {
        state.handleError = EIO;
        return state;
    }
    // A hung-up tty refuses every request with EIO, even when poll is quiet.
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) {
        state.handleError = errno;
    }
#else
    Q_UNUSED(handle);
#endif
    return state;
}

std::optional<int> lostLineReason(QSerialPort::SerialPortError error, const LineState& state)
{
    if (!state.pathLeadsToDevice) {
        return ENODEV;
    }
    if (state.handleAsked) {
        if (state.handleError == 0 || state.handleError == EAGAIN || state.handleError == EINTR) {
            return std::nullopt;
        }
        return state.handleError;
    }
    if (error == QSerialPort::ResourceError) {
        return ENXIO;
    }
    return std::nullopt;
}

} // namespace serial

/*
 * Finds out why a port did not open and words it for the operator. Classification asks the
 * inventory about the path first and uses the port's error code to settle what remains; the
 * wording then works from the stored record alone, so it does not look at the device again.
 */
#include "serial/OpenFailure.h"

#include <QCoreApplication>

namespace serial {

OpenFailure classifyOpenFailure(const QString& path, QSerialPort::SerialPortError error,
                                const QString& systemText, const DeviceInventory& inventory)
{
    OpenFailure failure{OpenFailure::Cause::Other, path, systemText};
    // The order decides: a path that leads nowhere is NoDevice even if the open reported
    // PermissionError, and missing access rights are ruled out before the same error may count as
    // Busy.
    if (!inventory.exists(path) || error == QSerialPort::DeviceNotFoundError) {
        failure.cause = OpenFailure::Cause::NoDevice;
    } else if (!inventory.accessible(path)) {
        failure.cause = OpenFailure::Cause::PermissionDenied;
    } else if (error == QSerialPort::PermissionError) {
        // Allowed to open it, yet refused: a lock file or an exclusive open
        // of another program (on Windows, access denied means the same).
        failure.cause = OpenFailure::Cause::Busy;
    }
    return failure;
}

QString openFailureText(const OpenFailure& failure)
{
    switch (failure.cause) {
    case OpenFailure::Cause::None:
        return {};
    case OpenFailure::Cause::NoDevice:
        return QStringLiteral("%1 设备不存在：适配器未插上、已拔出，或链接指向的设备不在。")
            .arg(failure.path);
    case OpenFailure::Cause::PermissionDenied:
        return QStringLiteral("没有读写 %1 的权限：请把当前用户加入 dialout 组"
                              "（sudo usermod -aG dialout $USER），然后注销并重新登录。")
            .arg(failure.path);
    case OpenFailure::Cause::Busy:
        // Without a system text the longer sentence would have nothing after its colon.
        if (!failure.systemText.isEmpty()) {
            return QCoreApplication::translate("SerialPort",
                                               "%1 正被其他程序占用：%2。请先关闭占用它的程序。")
                .arg(failure.path, failure.systemText);
        }
        return QStringLiteral("%1 正被其他程序占用：请先关闭占用它的程序。").arg(failure.path);
    case OpenFailure::Cause::Other:
        break;
    }
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    return QStringLiteral("打开 %1 出错：%2").arg(failure.path, failure.systemText);
}

} // namespace serial

/*
 * Finds who holds a device by reading lock files, without taking or removing a lock. The first
 * file that yields a process id decides the answer, which repeats what that file says and does not
 * check that the process still runs.
 */
#include "serial/LockHolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

namespace serial {

QString lockHolder(const QString& device)
{
#ifdef Q_OS_UNIX
    // Qt Serial Port names its lock file LCK..<the path less /dev/, its
    // slashes made underscores> in the first of these folders it may use.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    // For /dev/pts/3 the name becomes pts_3 and the file LCK..pts_3; a slash left in would point
    // into a subfolder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList folders{QStringLiteral("/var/lock"),
                              QStringLiteral("/etc/locks"),
                              QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"),
                              QStringLiteral("/tmp"),
                              QStringLiteral("/var/tmp"),
                              QStringLiteral("/var/lock/lockdev"),
                              QStringLiteral("/run/lock"),
                              QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    for (const QString& folder : folders) {
        const QString file = QDir(folder).filePath(QStringLiteral("LCK..") + name);
        if (!QFileInfo::exists(file)) {
            continue;
        }
        qint64 pid = 0;
        QString host;
        QString program;
        // A file that cannot be read as a QLockFile, or has no positive process id, does not end
        // the search: the next folder may hold a usable one.
        if (QLockFile(file).getLockInfo(&pid, &host, &program) && pid > 0) {
            return program.isEmpty() ? QCoreApplication::translate("SerialPort", "进程 %1").arg(pid)
                                     : QCoreApplication::translate("SerialPort", "进程 %1，%2")
                                           .arg(QString::number(pid), program);
        }
    }
#else
    Q_UNUSED(device);
#endif
    return {};
}

} // namespace serial

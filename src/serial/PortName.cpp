#include "serial/PortName.h"

#include <QDir>
#include <QFileInfo>

namespace serial {

QString portLocation(int n, const QString& folder)
{
    const QString name = QStringLiteral("COM%1").arg(n);
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return name;
#else
    const QFileInfo entry(QDir(folder).filePath(name));
    // A dangling link still names the user's device: opening it fails, which
    // beats silently opening some other port.
    if (entry.exists() || entry.isSymLink()) {
        return entry.absoluteFilePath();
    }
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

} // namespace serial

#pragma once

#include <QString>

namespace serial {

// Who holds a device, as far as the lock files of Qt Serial Port tell (every
// program on it, this one included, leaves one named after the device it
// opened): "进程 1234，wx7140d", or empty when no lock file names it.
QString lockHolder(const QString& device);

} // namespace serial

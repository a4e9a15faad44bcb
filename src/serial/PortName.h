#pragma once

#include <QString>

namespace serial {

// Where port number n ("COMn") lives. On Windows the name is native. On Linux
// an entry named COMn in `folder` wins (typically a symbolic link to
// /dev/ttyUSB0, or to a pseudo-terminal), else COMn is /dev/ttyS(n-1).
QString portLocation(int n, const QString& folder);

} // namespace serial

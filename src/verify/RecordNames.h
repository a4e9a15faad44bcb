#pragma once

#include <QDateTime>
#include <QString>

namespace verify {

// A serial number as typed or scanned: blanks at either end and control
// characters (a scanner's CR, LF or tab after the code, the GS separators of
// GS1 codes) taken out. This is the serial the record holds.
QString cleanSerial(const QString& typed);

// The serial made safe as the first part of a file name on Linux and
// Windows alike: characters no file name may hold (< > : " / \ | ? *) and
// blanks become "_"; dots and blanks at either end go (Windows drops them);
// a name Windows keeps for a device (CON, NUL, COM1, LPT1, … before the
// first dot) gets a "_" in front; at most 64 characters are kept. A serial
// that leaves nothing is "无序列号".
QString fileSafeSerial(const QString& serial);

// "<serial>-<yyyyMMdd-HHmmss>" of the run's start, local time.
QString recordBaseName(const QString& serial, const QDateTime& started);

} // namespace verify

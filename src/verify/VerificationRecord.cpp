#include "verify/VerificationRecord.h"

#include "util/Version.h"

namespace verify {

QString toolVersion()
{
    return QString::fromLatin1(util::kVersion);
}

QString toolName()
{
    return QStringLiteral(WX_TOOL_NAME);
}

QString isoWithOffset(const QDateTime& time)
{
    // Written out by hand: Qt's ISO text leaves a local time's offset out and
    // writes UTC as "Z", where the other files of the tool have "+00:00".
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString isoWithOffset(qint64 epochMs)
{
    return isoWithOffset(QDateTime::fromMSecsSinceEpoch(epochMs));
}

QString hundredthsText(double degrees)
{
    // QString::number never looks at the locale.
    const QString text = QString::number(degrees, 'f', 2);
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString tenthsText(double degrees)
{
    return QString::number(degrees, 'f', 1);
}

} // namespace verify

/*
 * Turns a typed serial number into the text a record keeps and into the first part of its file
 * names. recordBaseName passes the serial through fileSafeSerial, which starts from cleanSerial,
 * so raw input can be given at either stage.
 */
#include "verify/RecordNames.h"

#include <QCoreApplication>
#include <QStringList>

namespace verify {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("verify::RecordNames", text);
}

constexpr qsizetype kLongestSerialName = 64;

// Case does not matter: "com1" is reserved, while "COM10" is not, as only one digit is looked at.
bool reservedOnWindows(const QString& stem)
{
    static const QStringList devices{"CON", "PRN", "AUX", "NUL"};
    const QString upper = stem.toUpper();
    if (devices.contains(upper)) {
        return true;
    }
    return upper.size() == 4 && (upper.startsWith("COM") || upper.startsWith("LPT")) &&
           upper[3] >= QLatin1Char('0') && upper[3] <= QLatin1Char('9');
}

} // namespace

QString cleanSerial(const QString& typed)
{
    QString out;
    for (const QChar c : typed) {
        // Format characters include invisible ones such as the zero-width space, which would make
        // two equal-looking serials differ.
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) {
            out += c;
        }
    }
    return out.trimmed();
}

QString fileSafeSerial(const QString& serial)
{
    QString out;
    for (const QChar c : cleanSerial(serial)) {
        // The ends are already trimmed, so only inner blanks are replaced: " A B " gives "A_B".
        out += QStringLiteral("<>:\"/\\|?*").contains(c) || c.isSpace() ? QLatin1Char('_') : c;
    }
    while (out.startsWith(QLatin1Char('.'))) {
        out.remove(0, 1);
    }
    if (out.size() > kLongestSerialName) {
        // Never between the two halves of a character beyond the BMP.
        out.truncate(out[kLongestSerialName].isLowSurrogate() ? kLongestSerialName - 1
                                                              : kLongestSerialName);
    }
    // Done after the cut, which may itself leave a dot at the end.
    while (out.endsWith(QLatin1Char('.'))) {
        out.chop(1);
    }
    if (out.isEmpty()) {
        return tr("无序列号");
    }
    // Only the part before the first dot counts, so "con.7" becomes "_con.7".
    if (reservedOnWindows(out.section(QLatin1Char('.'), 0, 0))) {
        out.prepend(QLatin1Char('_'));
    }
    return out;
}

QString recordBaseName(const QString& serial, const QDateTime& started)
{
    return fileSafeSerial(serial) + QLatin1Char('-') +
           started.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace verify

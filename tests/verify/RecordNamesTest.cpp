/*
 * Follows a serial number from what was typed or scanned to the file name of its record.
 * cleanSerial strips blanks and control characters, fileSafeSerial makes a name that Windows
 * accepts, and recordBaseName adds the start time.
 */
#include "verify/RecordNames.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(RecordNames, SerialsAsTypedOrScanned)
{
    // Windows reserves COM1 to COM9, NUL and CON whatever their case or extension, so these get an
    // underscore in front while COM10 and CONSOLE stay. Names left with nothing usable become
    // 无序列号.
    const struct
    {
        const char* typed;
        const char* serial;
        const char* fileName;
    } cases[] = {
        {"WX7140D-000123", "WX7140D-000123", "WX7140D-000123"},
        // A scanner's line end and tab, a GS1 code's group separators.
        {"  SN 42\r\n", "SN 42", "SN_42"},
        {"\t0104\x1D"
         "21ABC\x1D",
         "010421ABC", "010421ABC"},
        {"A/B\\C:D*E?F\"G<H>I|J", "A/B\\C:D*E?F\"G<H>I|J", "A_B_C_D_E_F_G_H_I_J"},
        {"..\\..\\etc", "..\\..\\etc", "_.._etc"},
        {"...", "...", "无序列号"},
        {"", "", "无序列号"},
        {"   ", "", "无序列号"},
        {"name.", "name.", "name"},
        {"风速计-七号", "风速计-七号", "风速计-七号"},
        {"CON", "CON", "_CON"},
        {"nul.7", "nul.7", "_nul.7"},
        {"com3", "com3", "_com3"},
        {"COM10", "COM10", "COM10"},
        {"CONSOLE", "CONSOLE", "CONSOLE"},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        EXPECT_EQ(verify::cleanSerial(typed), QString::fromUtf8(c.serial)) << c.typed;
        EXPECT_EQ(verify::fileSafeSerial(typed), QString::fromUtf8(c.fileName)) << c.typed;
    }
}

TEST(RecordNames, LongSerialsAreCutWhole)
{
    EXPECT_EQ(verify::fileSafeSerial(QString(100, QLatin1Char('x'))).size(), 64);
    // 63 letters, then a character beyond the BMP: never half of it.
    const QString astral = QString(63, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x8C\x80") +
                           QStringLiteral("tail");
    // The last character takes two UTF-16 units, 64 and 65, so a cut at 64 would split it and the
    // result stops at 63.
    const QString cut = verify::fileSafeSerial(astral);
    EXPECT_EQ(cut, QString(63, QLatin1Char('x')));
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(RecordNames, BaseNameFromTheStartsLocalTime)
{
    // The explicit offset makes the expected text the same on any machine; the 654 ms are dropped.
    const QDateTime started(QDate(2026, 5, 1), QTime(9, 8, 7, 654), QTimeZone(8 * 3600));
    EXPECT_EQ(verify::recordBaseName(QStringLiteral("SN 1"), started), "SN_1-20260501-090807");
}

} // namespace

#pragma once

#include "verify/RunSettings.h"
#include "verify/RunSummary.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace verify {

// The tool's version: util::kVersion, "1.1.0".
QString toolVersion();
// The product's name the version belongs to.
QString toolName();

// Everything a run's files are made of: who, what and where, the settings,
// and the steps as summarized.
struct VerificationRecord
{
    QString program;   // the program that ran it: "wx7140d" or the window's
    QDateTime started; // local time
    QDateTime ended;
    QString operatorName;
    QString serial; // as cleanSerial() gives it
    int station = 1;
    QString port; // "COM4", or a device path
    int baudRate = 9600;
    // Read from the sensor at the start of the run; empty when it could not be.
    std::optional<quint16> rangeCoefficient;
    RunSettings settings;
    RunSummary summary;
};

// "2026-05-01T09:18:28.123+08:00": local time with milliseconds and its
// offset from UTC.
QString isoWithOffset(const QDateTime& time);
QString isoWithOffset(qint64 epochMs);

// Degrees as the files write them, whatever the locale: two decimals for
// what was measured ("-0.80"), one for a reference ("30.0").
QString hundredthsText(double degrees);
QString tenthsText(double degrees);

} // namespace verify

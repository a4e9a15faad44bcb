#pragma once

#include "verify/VerificationRecord.h"

#include <QByteArray>
#include <QString>

namespace verify {

// The table of a run's steps as CSV (RFC 4180, UTF-8 with a byte order
// mark, as the tool's other CSV files): step, direction 顺/逆, reference,
// mean, error, σθ, readings, readings out of range, verdict, and on the
// counter-clockwise row of a point reached both ways its hysteresis.
QByteArray recordCsv(const VerificationRecord& record);

// The summary file of a record folder, one line per run: time, serial,
// operator, verdict, largest error, largest hysteresis, record file.
inline constexpr char kSummaryFileName[] = "校验汇总.csv";
QByteArray summaryHeader(); // with the byte order mark
QByteArray summaryRow(const VerificationRecord& record, const QString& recordFileName);
// `existing` (what the file holds, empty for a new one) with `row` added: a
// new file gets the byte order mark and the header first, and a last line
// someone left without its line end gets one.
QByteArray withSummaryRow(const QByteArray& existing, const QByteArray& row);

} // namespace verify

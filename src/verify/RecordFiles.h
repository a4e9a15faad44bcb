#pragma once

#include "verify/VerificationRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>

namespace verify {

struct SavedRecord
{
    QString baseName;  // "<serial>-<yyyyMMdd-HHmmss>", with "-2", "-3", … when taken
    QStringList files; // the paths written, the summary file last
};

// Writes a run's files into `folder` (made when missing): `<base>.json` and
// `<base>.csv` from `record`, `<base>.pdf` from `pdf` unless it is empty,
// then the run's line in "校验汇总.csv". A name already taken (two runs of one
// serial within a second) gets "-2", "-3", … Each file is written whole
// (saveWhole); the first that cannot be stops the rest, and the message
// names it and says why. Files written before it stay, whole.
std::variant<SavedRecord, QString>
saveRecord(const QString& folder, const VerificationRecord& record, const QByteArray& pdf);

} // namespace verify

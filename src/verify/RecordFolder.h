#pragma once

#include <QString>

namespace verify {

inline constexpr char kRecordFolderName[] = "校验记录";

struct RecordFolder
{
    QString path;
    // The program's folder could not be written, so the records go to the
    // user's data folder; `why` says what went wrong there.
    bool fallback = false;
    QString why;
};

// Where a run's files go: "校验记录" in `programFolder`, made when missing,
// or, when that cannot be made or written to (a program installed read-only),
// "wx7140d/校验记录" in the user's data folder, which the window and the
// command line share. Empty `path` when neither can be written; `why` then
// says why.
RecordFolder recordFolder(const QString& programFolder);

} // namespace verify

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace verify {

// Writes `bytes` to `path` whole or not at all: into a new file beside it,
// every write checked, flushed to the disk, then renamed over `path`. On a
// failure the old file stays as it was, the new one is removed, and the
// reason is returned in the window's language. Every file of a record goes
// through here.
std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes);

// The same through Qt's QSaveFile alone, which works wherever Qt does; on
// POSIX systems saveWhole() goes through the system's calls instead, for
// the system's own reasons.
std::optional<QString> saveWholePortably(const QString& path, const QByteArray& bytes);

} // namespace verify

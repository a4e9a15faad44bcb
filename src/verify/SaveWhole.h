#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace verify {

// Writes `bytes` to `path` whole or not at all, through the project's one
// atomic save (util::saveFile): on a failure the old file stays as it was,
// nothing half-written is left, and the reason is returned in the window's
// language. Every file of a record goes through here.
std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes);

} // namespace verify

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace console {

// The window's files saved whole or not at all (util::AtomicFile): a failure
// leaves the old file whole and nothing half-written, and returns the
// system's reason in the window's language.
std::optional<QString> saveAtomically(const QString& path, const QByteArray& bytes);

} // namespace console

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Writes `bytes` to `path` through a temporary file in the same folder that is
// renamed over the target only once it is complete: a failure leaves the old
// file whole and nothing half-written. Returns the reason when it failed.
std::optional<QString> saveAtomically(const QString& path, const QByteArray& bytes);

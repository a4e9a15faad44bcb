#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace serial {

// comm.set: one line "port,rate" ended by CR LF, in the program's folder.
struct CommSettings
{
    // Both numbers, when the file holds two integers that fit 16 bits.
    std::optional<std::int16_t> port;
    // The rate when it is a positive 16-bit integer, else 0 (start at 9600).
    std::int16_t rate = 0;
};

QString commSetPath(const QString& folder);

CommSettings parseCommSettings(const QByteArray& content);

// A missing, unreadable or damaged file gives no port and rate 0; the file
// itself is never touched.
CommSettings readCommSettings(const QString& folder);

// Replaces comm.set whole or not at all (util::AtomicFile): the old file
// stays as it was until the new one is on the disk. Returns the system's
// reason, in the window's language, when the file could not be written.
std::optional<QString> writeCommSettings(const QString& folder, int port, int rate);

} // namespace serial

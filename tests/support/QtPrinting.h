/*
 * Quotes both Qt string types in GoogleTest messages, so an empty value or a trailing space shows.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

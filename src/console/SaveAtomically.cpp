/*
 * Adapts Qt's types to util::saveFile; an empty optional means the file was saved.
 */
#include "console/SaveAtomically.h"

#include "util/AtomicFile.h"

#include <QFileInfo>

namespace console {

std::optional<QString> saveAtomically(const QString& path, const QByteArray& bytes)
{
    // The explicit length keeps zero bytes in the data from ending it early.
    if (const auto failure = util::saveFile(
            QFileInfo(path).filesystemFilePath(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        return QString::fromStdString(*failure);
    }
    return std::nullopt;
}

} // namespace console

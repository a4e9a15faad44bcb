/*
 * Passes the bytes, with their explicit length, to the atomic save under the path's absolute form,
 * and hands back any failure as a QString.
 */
#include "verify/SaveWhole.h"

#include "util/AtomicFile.h"

#include <QFileInfo>

#include <string_view>

namespace verify {

std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes)
{
    if (const auto why = util::saveFile(
            QFileInfo(path).filesystemAbsoluteFilePath(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
        return QString::fromStdString(*why);
    }
    return std::nullopt;
}

} // namespace verify

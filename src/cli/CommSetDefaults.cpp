#include "cli/CommSetDefaults.h"

#include "serial/CommSettings.h"

#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

// No sane comm.set is longer than a line; the window reads no further.
constexpr qint64 kLongestLine = 256;

} // namespace

Defaults commSetDefaults(std::string_view content)
{
    const auto end = content.find('\n');
    const std::string_view line = content.substr(0, end);
    Defaults out;
    const auto comma = line.find(',');
    out.port = std::string(line.substr(0, comma));
    if (comma != std::string_view::npos) {
        out.baud = std::string(line.substr(comma + 1));
    }
    return out;
}

Defaults readCommSetDefaults(const QString& folder)
{
    const QString path = serial::commSetPath(folder);
    // Opening a named pipe would wait for a writer for ever.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.read(kLongestLine + 1);
    if (head.size() > kLongestLine && !head.contains('\n')) {
        return {};
    }
    return commSetDefaults(
        std::string_view(head.constData(), static_cast<std::size_t>(head.size())));
}

} // namespace cli

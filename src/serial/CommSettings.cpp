#include "serial/CommSettings.h"

#include "util/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

namespace serial {

namespace {

// No sane comm.set is longer than a line; a huge or binary file is not read
// further than this.
constexpr qint64 maxRead = 256;

std::optional<std::int16_t> int16Of(const QByteArray& field)
{
    bool ok = false;
    const QByteArray text = field.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        const bool sign = i == 0 && (c == '+' || c == '-') && text.size() > 1;
        if (!sign && (c < '0' || c > '9')) {
            return std::nullopt;
        }
    }
    const int value = text.toInt(&ok);
    if (!ok || value < INT16_MIN || value > INT16_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

} // namespace

QString commSetPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("comm.set"));
}

CommSettings parseCommSettings(const QByteArray& content)
{
    CommSettings settings;
    qsizetype end = content.indexOf('\n');
    const QByteArray line = content.left(end < 0 ? content.size() : end);
    const qsizetype comma = line.indexOf(',');
    if (comma < 0) {
        return settings;
    }
    const auto port = int16Of(line.left(comma));
    const auto rate = int16Of(line.mid(comma + 1));
    if (rate && *rate > 0) {
        settings.rate = *rate;
    }
    if (port && rate) {
        settings.port = port;
    }
    return settings;
}

CommSettings readCommSettings(const QString& folder)
{
    const QString path = commSetPath(folder);
    // Opening a named pipe would wait for a writer for ever, and no other
    // kind of entry holds settings.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // A first line that does not end within the limit is damaged: what fits
    // would otherwise be read as if it were all of it (a rate cut short).
    const QByteArray head = file.read(maxRead + 1);
    if (head.size() > maxRead && !head.contains('\n')) {
        return {};
    }
    return parseCommSettings(head);
}

std::optional<QString> writeCommSettings(const QString& folder, int port, int rate)
{
    const std::string line = std::to_string(port) + ',' + std::to_string(rate) + "\r\n";
    if (const auto failure =
            util::saveFile(QFileInfo(commSetPath(folder)).filesystemFilePath(), line)) {
        return QString::fromStdString(*failure);
    }
    return std::nullopt;
}

} // namespace serial

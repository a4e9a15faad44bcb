// comm.set as the start-up reads it, from any content: parsed directly, and
// read back from a file holding that content. Whatever the start-up takes
// for a port and rate must also survive the round trip through a save.

#include "serial/CommSettings.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

const QString& folder()
{
    static const QTemporaryDir dir;
    require(dir.isValid());
    static const QString path = dir.path();
    return path;
}

bool sameSettings(const serial::CommSettings& a, const serial::CommSettings& b)
{
    return a.port == b.port && a.rate == b.rate;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const serial::CommSettings parsed = serial::parseCommSettings(content);
    require(parsed.rate >= 0);
    if (parsed.port) {
        require(content.contains(','));
    }

    {
        QFile file(serial::commSetPath(folder()));
        require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        require(file.write(content) == content.size());
    }
    // The start-up reads no further than a sane first line; one that does
    // not end early counts as damaged.
    const serial::CommSettings read = serial::readCommSettings(folder());
    const qsizetype lineEnd = content.indexOf('\n');
    const bool shortLine = lineEnd >= 0 ? lineEnd <= 256 : content.size() <= 256;
    require(sameSettings(read, shortLine ? parsed : serial::CommSettings{}));

    if (read.port && read.rate > 0) {
        require(!serial::writeCommSettings(folder(), *read.port, read.rate).has_value());
        require(sameSettings(serial::readCommSettings(folder()), read));
    }
    return 0;
}

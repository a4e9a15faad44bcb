#include "verify/SaveWhole.h"

#include "util/SystemReason.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace verify {

std::optional<QString> saveWholePortably(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    // commit() flushes the file to the disk before it renames it.
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

#ifdef Q_OS_UNIX

namespace {

QString reason(int errorNumber)
{
    return QString::fromStdString(util::systemReason(errorNumber));
}

} // namespace

std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return reason(errno);
    }
    const auto fail = [&](int errorNumber) {
        ::close(fd);
        ::unlink(temporary.constData());
        return reason(errorNumber);
    };
    // mkstemp makes the file readable by its owner only; a record is a
    // document others on the bench read too.
    if (::fchmod(fd, 0644) != 0) {
        return fail(errno);
    }
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int errorNumber = errno;
        ::unlink(temporary.constData());
        return reason(errorNumber);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int errorNumber = errno;
        ::unlink(temporary.constData());
        return reason(errorNumber);
    }
    return std::nullopt;
}

#else

std::optional<QString> saveWhole(const QString& path, const QByteArray& bytes)
{
    return saveWholePortably(path, bytes);
}

#endif

} // namespace verify

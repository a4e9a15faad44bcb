/*
 * Tests by doing: cannotWrite() opens the file itself for writing, then creates and removes a
 * second file beside it, and words the first error it meets.
 */
#include "store/WritableProbe.h"

#include "util/SystemReason.h"

#include <QString>

#include <cerrno>
#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace store {

namespace {

// 0 when the file opens for writing (created when missing, never
// truncated), else the system's error number.
int openForWriting(const std::string& path)
{
#ifdef _WIN32
    // The wide form keeps path characters that the narrow code page may lack.
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    const int fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return errno;
    }
    ::_close(fd);
#else
    // Without O_TRUNC, what an existing file holds is kept.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
#endif
    return 0;
}

int removeFile(const std::string& path)
{
#ifdef _WIN32
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    return ::_wunlink(wide.c_str()) == 0 ? 0 : errno;
#else
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
#endif
}

} // namespace

std::optional<std::string> cannotWrite(const std::string& path)
{
    if (const int error = openForWriting(path)) {
        return util::systemReason(error);
    }
    // A writable file can lie in a folder that takes no new ones, so the folder needs a test of
    // its own.
    const std::string probe = path + "-probe";
    if (const int error = openForWriting(probe)) {
        return "所在的文件夹不能新建文件（" + util::systemReason(error) + "）";
    }
    // Failing to remove the probe doesn't change the answer, so the result is dropped.
    removeFile(probe);
    return std::nullopt;
}

} // namespace store

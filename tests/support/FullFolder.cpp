/*
 * Mounts a small tmpfs over a temporary folder and fills it, so that tests can meet a full disk.
 * The constructor either mounts it or records why it could not; fill() then uses up the space, and
 * entries() lists what else is there. The destructor unmounts before the folder itself is removed.
 */
#include "support/FullFolder.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kFiller = "filler";

// False also when the program can't be started or takes over ten seconds. `args` must not be
// empty, its first entry being the program.
bool run(const QStringList& args)
{
    QProcess process;
    process.start(args.first(), args.mid(1));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

FullFolder::FullFolder()
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder");
        return;
    }
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("mounting a small file system to fill needs root");
        return;
    }
    m_mounted = run({"mount", "-t", "tmpfs", "-o", "size=64k", "none", m_dir.path()});
    if (!m_mounted) {
        m_whyNot = QStringLiteral("mount -t tmpfs failed (no mount permission here)");
    }
}

FullFolder::~FullFolder()
{
    // Runs before m_dir's own destructor deletes the folder. The lazy unmount (-l) works even
    // while a file there is still open.
    if (m_mounted) {
        run({"umount", "-l", m_dir.path()});
    }
}

// Call it only when ok() is true: without the mount the folder lies on the ordinary temporary file
// system, and that is what would fill up.
bool FullFolder::fill()
{
    const QByteArray path = QDir(m_dir.path()).filePath(kFiller).toLocal8Bit();
    const int descriptor =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    const QByteArray block(4096, 'x');
    // Blocks, then ever smaller pieces, until not one more byte fits.
    bool full = false;
    std::size_t size = static_cast<std::size_t>(block.size());
    while (!full) {
        // A short write counts as progress; the next one meets the error.
        if (::write(descriptor, block.constData(), size) >= 0) {
            continue;
        }
        if (errno != ENOSPC) {
            break;
        }
        // Only a refused single byte proves the disk full. The size halves at each refusal, 4096,
        // 2048 and so on down to 1.
        full = size == 1;
        size = std::max<std::size_t>(1, size / 2);
    }
    ::close(descriptor);
    return full;
}

QStringList FullFolder::entries() const
{
    // Hidden entries are included, so a leftover temporary file with a leading dot shows up too.
    QStringList names =
        QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    names.removeAll(QString::fromLatin1(kFiller));
    return names;
}

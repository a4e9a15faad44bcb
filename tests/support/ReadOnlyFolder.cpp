/*
 * Makes the folder in steps whose order matters: the file is written while the folder still
 * accepts it, then writing is shut off. The destructor undoes whichever way was taken, before
 * `m_dir` deletes the folder.
 */
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QProcess>

#include <unistd.h>

namespace {

bool run(const QStringList& args)
{
    QProcess process;
    process.start(args.first(), args.mid(1));
    // A command still running after ten seconds counts as failed, like a crash or a non-zero exit
    // code.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& fileName, const QByteArray& content)
{
    if (!m_dir.isValid()) {
        return;
    }
    const QString file = QDir(m_dir.path()).filePath(fileName);
    if (::geteuid() == 0) {
        m_mounted = run({"mount", "-t", "tmpfs", "-o", "size=64k", "none", m_dir.path()});
        if (!m_mounted) {
            return;
        }
        // If the remount fails, `m_mounted` stays true, so the destructor still unmounts.
        m_ok = writeFile(file, content) && run({"mount", "-o", "remount,ro", m_dir.path()});
        return;
    }
    m_ok = writeFile(file, content) &&
           QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (m_mounted) {
        run({"umount", m_dir.path()});
    } else {
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    }
}

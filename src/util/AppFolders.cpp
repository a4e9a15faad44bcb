#include "util/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace util {

namespace {

const QString kToolFolder = QStringLiteral("wx7140d");

QString kindFolder(DataKind kind)
{
    switch (kind) {
    // The names an operator reads in the folder beside the program.
    case DataKind::Records:
        return QStringLiteral("校验记录");
    case DataKind::Logs:
        return QStringLiteral("日志");
    case DataKind::Databases:
        return QStringLiteral("记录");
    }
    return QStringLiteral("data");
}

// The same folder however it is named: through links, with "..", or with a
// trailing slash.
QString canonical(const QString& folder)
{
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : resolved;
}

// The user's folder of a kind, as Qt finds it for the system: on Linux
// $XDG_CONFIG_HOME or $XDG_DATA_HOME. A relative one is ignored, as the
// freedesktop base directory rules ask, for the default under the home folder
// (Qt would take it relative to the current folder).
QString userFolder(QStandardPaths::StandardLocation location, const QString& defaultUnderHome)
{
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        return QDir(QDir::homePath()).filePath(defaultUnderHome);
    }
    return QDir::cleanPath(folder);
}

// A folder is one the system installs programs to, or inside one (on Windows
// a program has a folder of its own in Program Files).
bool isInside(const QString& folder, const QString& installFolder)
{
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity cases = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cases = Qt::CaseSensitive;
#endif
    const QString install = canonical(installFolder);
    return folder.compare(install, cases) == 0 ||
           folder.startsWith(
               install.endsWith(QLatin1Char('/')) ? install : install + QLatin1Char('/'), cases);
}

QString made(const QString& folder)
{
    QDir().mkpath(folder);
    return folder;
}

} // namespace

AppFolders::AppFolders(const QString& programFolder, const QStringList& installFolders)
    : m_programFolder(QDir::cleanPath(programFolder))
{
    const QString program = canonical(programFolder);
    bool installed = !QFileInfo(programFolder).isWritable();
    for (const QString& folder : installFolders) {
        installed = installed || isInside(program, folder);
    }
    m_besideProgram = !installed;
}

AppFolders AppFolders::ofThisProgram()
{
    return AppFolders(QCoreApplication::applicationDirPath(), installFolders());
}

QString AppFolders::settingsFolder() const
{
    if (m_besideProgram) {
        return m_programFolder;
    }
    return made(QDir(userFolder(QStandardPaths::GenericConfigLocation, QStringLiteral(".config")))
                    .filePath(kToolFolder));
}

QString AppFolders::dataFolder(DataKind kind) const
{
    const QString base =
        m_besideProgram
            ? m_programFolder
            : QDir(userFolder(QStandardPaths::GenericDataLocation, QStringLiteral(".local/share")))
                  .filePath(kToolFolder);
    return made(QDir(base).filePath(kindFolder(kind)));
}

QStringList installFolders()
{
    QStringList folders{QStringLiteral(WX_INSTALL_BINDIR)};
#ifdef Q_OS_WIN
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString programFiles = qEnvironmentVariable(variable);
        if (!programFiles.isEmpty()) {
            folders << programFiles;
        }
    }
#else
    folders << QStringLiteral("/usr/bin") << QStringLiteral("/usr/local/bin");
#endif
    return folders;
}

QString settingsFolder()
{
    return AppFolders::ofThisProgram().settingsFolder();
}

QString dataFolder(DataKind kind)
{
    return AppFolders::ofThisProgram().dataFolder(kind);
}

} // namespace util

#pragma once

#include <QString>
#include <QStringList>

namespace util {

// What a folder of the tool's own data holds, each kind in a folder of its own.
enum class DataKind
{
    Records,   // verification records, certificates and their summary
    Logs,      // saved logs: the line monitor's and the wind window's CSVs, address changes
    Databases, // the readings database
};

// Where the tool keeps its files. A program in a folder the user may write (a
// build folder, an unpacked copy) keeps everything beside itself, as it always
// has: comm.set, the COMn links, and its data in folders there. An installed
// program, whose folder is not the user's to write or is one the system
// installs programs to (root may write /usr/bin, but it is no place for a
// user's settings), keeps comm.set and the COMn links in the user's
// configuration folder and its data in the user's data folder, both under
// "wx7140d": $XDG_CONFIG_HOME and $XDG_DATA_HOME (by default ~/.config and
// ~/.local/share), or on Windows the locations the system gives for them.
class AppFolders
{
public:
    // `installFolders`: the folders the system installs programs to.
    AppFolders(const QString& programFolder, const QStringList& installFolders);
    // For the running program, with installFolders() below.
    static AppFolders ofThisProgram();

    bool besideProgram() const { return m_besideProgram; }
    // Where comm.set is read and saved and the COMn links are looked for;
    // made when missing.
    QString settingsFolder() const;
    // Where files of a kind are written; made when missing. Where a folder
    // cannot be made its path is still given, so the save that needs it
    // reports the system's reason.
    QString dataFolder(DataKind kind) const;

private:
    QString m_programFolder;
    bool m_besideProgram = true;
};

// The folder the package installs the programs to, and the system's usual
// ones (/usr/bin, /usr/local/bin; on Windows the Program Files folders).
QStringList installFolders();

// The same for the running program: the one call each caller needs.
QString settingsFolder();
QString dataFolder(DataKind kind);

} // namespace util

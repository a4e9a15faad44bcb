#pragma once

#include <QSqlDatabase>
#include <QString>

#include <string>

namespace store {

// One SQLite connection of the thread that opens it, under a name of its
// own, removed from Qt's list when it goes: Qt SQL allows a connection only
// in the thread that made it, so the recorder's writer thread and each
// reader have their own. Qt loads the SQLite driver as a plugin, which needs
// a QCoreApplication.
class Connection
{
public:
    enum class Access
    {
        ReadWrite,
        ReadOnly,
    };

    Connection(const std::string& path, Access access);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Empty when the file opened; else why not, in the window's language.
    const std::string& error() const { return m_error; }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
    std::string m_error;
};

} // namespace store

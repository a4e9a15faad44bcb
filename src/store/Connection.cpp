#include "store/Connection.h"

#include "store/SqlReason.h"

#include <QSqlError>

#include <atomic>

namespace store {

namespace {

QString uniqueName()
{
    static std::atomic<unsigned> next{0};
    return QStringLiteral("wx-store-%1").arg(next++);
}

} // namespace

Connection::Connection(const std::string& path, Access access) : m_name(uniqueName())
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    if (!m_db.isValid()) {
        m_error = "没有 SQLite 数据库驱动（Qt SQL 的 QSQLITE 插件）";
        return;
    }
    m_db.setDatabaseName(QString::fromStdString(path));
    // A reader waits out a checkpoint rather than failing; the writer waits
    // for a reader holding the file's one write lock to let go.
    m_db.setConnectOptions(access == Access::ReadOnly
                               ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                               : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        m_error = sqliteReason(m_db.lastError());
    }
}

Connection::~Connection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace store

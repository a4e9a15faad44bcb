#include "store/Schema.h"

#include "store/SqlReason.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace store {

namespace {

// Readings are kept in time order by their key, with no index beside them:
// a span is a range of the key, the oldest are the first rows, and a reading
// costs one insertion. Two readings of one station never share a millisecond
// (the recorder sees to it).
constexpr const char* kReadingsTable = R"(CREATE TABLE IF NOT EXISTS readings (
  time TEXT NOT NULL,
  station INTEGER NOT NULL,
  raw INTEGER NOT NULL,
  direction REAL,
  status INTEGER NOT NULL,
  raw2 INTEGER,
  PRIMARY KEY (time, station)
) WITHOUT ROWID)";

constexpr const char* kMeansTable = R"(CREATE TABLE IF NOT EXISTS means_10min (
  start TEXT NOT NULL,
  station INTEGER NOT NULL,
  count INTEGER NOT NULL,
  mean REAL,
  sigma REAL,
  resultant REAL,
  arc_from REAL,
  arc_to REAL,
  out_of_range INTEGER NOT NULL,
  PRIMARY KEY (station, start)
) WITHOUT ROWID)";

// The newest interval written, and the means of all stations over a span,
// by their start.
constexpr const char* kMeansByStart =
    "CREATE INDEX IF NOT EXISTS means_10min_by_start ON means_10min (start)";

bool run(QSqlDatabase& db, const QString& sql, std::string& error)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        error = sqliteReason(query.lastError());
        return false;
    }
    return true;
}

std::optional<long long> pragmaNumber(QSqlDatabase& db, const char* name, std::string& error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA %1").arg(QLatin1String(name))) || !query.next()) {
        error = sqliteReason(query.lastError());
        return std::nullopt;
    }
    return query.value(0).toLongLong();
}

std::string checkIdentity(QSqlDatabase& db)
{
    std::string error;
    const auto id = pragmaNumber(db, "application_id", error);
    const auto version = pragmaNumber(db, "user_version", error);
    if (!id || !version) {
        return error;
    }
    if (*id != 0 && *id != kApplicationId) {
        return "不是本工具的记录文件";
    }
    if (*id == 0) {
        // A file of someone else's that never had an id: tables of its own.
        QSqlQuery others(db);
        if (!others.exec(
                QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                               "name NOT IN ('readings', 'means_10min')")) ||
            !others.next()) {
            return sqliteReason(others.lastError());
        }
        if (others.value(0).toInt() > 0) {
            return "不是本工具的记录文件";
        }
    }
    if (*version > kFormatVersion) {
        return "记录文件的格式（第 " + std::to_string(*version) + " 版）比本程序新";
    }
    return {};
}

} // namespace

std::string prepareForRecording(QSqlDatabase& db)
{
    std::string error = checkIdentity(db);
    if (!error.empty()) {
        return error;
    }
    QSqlQuery mode(db);
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !mode.next()) {
        return sqliteReason(mode.lastError());
    }
    if (mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        // A file system without shared memory for the log (some network
        // folders): the file would be open to damage by a kill.
        return "所在的文件系统不支持预写日志（WAL）";
    }
    // In write-ahead logging, NORMAL loses no committed transaction to a
    // killed process (only to a power cut) and never damages the file; the
    // log is cut back to 4 MB after a checkpoint.
    const QString setup[] = {
        QStringLiteral("PRAGMA synchronous=NORMAL"),
        QStringLiteral("PRAGMA journal_size_limit=4194304"),
        QString::fromLatin1(kReadingsTable),
        QString::fromLatin1(kMeansTable),
        QString::fromLatin1(kMeansByStart),
        QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId),
        QStringLiteral("PRAGMA user_version=%1").arg(kFormatVersion),
    };
    for (const QString& sql : setup) {
        if (!run(db, sql, error)) {
            return error;
        }
    }
    return {};
}

std::string checkForReading(QSqlDatabase& db)
{
    std::string error = checkIdentity(db);
    if (!error.empty()) {
        return error;
    }
    QSqlQuery tables(db);
    if (!tables.exec(QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                                    "name IN ('readings', 'means_10min')")) ||
        !tables.next()) {
        return sqliteReason(tables.lastError());
    }
    if (tables.value(0).toInt() != 2) {
        return "文件中没有读数记录";
    }
    return {};
}

} // namespace store

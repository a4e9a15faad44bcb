#pragma once

#include <QSqlError>

#include <string>

namespace store {

// Why an SQLite call failed, in the window's language, from the result code
// SQLite gave (an extended code narrowed to its primary one): "磁盘已满" for
// SQLITE_FULL. A code it has no words for is given with SQLite's own text.
std::string sqliteReason(const QSqlError& error);

// The primary result code of a failed call; 0 when there is none.
int sqliteCode(const QSqlError& error);

// Result codes the callers tell apart.
inline constexpr int kSqliteBusy = 5;
inline constexpr int kSqliteReadOnly = 8;
inline constexpr int kSqliteIoError = 10;
inline constexpr int kSqliteFull = 13;
inline constexpr int kSqliteCantOpen = 14;

} // namespace store

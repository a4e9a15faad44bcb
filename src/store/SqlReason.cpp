/*
 * Turns a failed SQLite call into words: sqliteCode() narrows the driver's error text to a primary
 * code, and sqliteReason() picks the wording by it, using the system's own text where an errno
 * value says the same.
 */
#include "store/SqlReason.h"

#include "util/SystemReason.h"

#include <cerrno>

namespace store {

int sqliteCode(const QSqlError& error)
{
    bool ok = false;
    // The low byte of an extended code is its primary code: 522 is 2 * 256 + 10, so it gives 10.
    // Text that is no number gives 0.
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xFF : 0;
}

std::string sqliteReason(const QSqlError& error)
{
    switch (sqliteCode(error)) {
    case 3:  // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return util::systemReason(EACCES);
    case kSqliteBusy:
    case 6: // SQLITE_LOCKED
        return "文件正被另一个程序使用";
    case 7: // SQLITE_NOMEM
        return util::systemReason(ENOMEM);
    case kSqliteReadOnly:
        return "文件或其所在的文件夹只读";
    case kSqliteIoError:
        return util::systemReason(EIO);
    case 11: // SQLITE_CORRUPT
        return "文件已损坏";
    case kSqliteFull:
        return util::systemReason(ENOSPC);
    case kSqliteCantOpen:
        return "无法打开或创建文件";
    case 18: // SQLITE_TOOBIG
        return util::systemReason(EFBIG);
    case 26: // SQLITE_NOTADB
        return "不是 SQLite 数据库文件";
    default:
        break;
    }
    // The code is shown here as the driver gave it, not narrowed.
    const std::string text = error.databaseText().toStdString();
    return "SQLite 错误 " + error.nativeErrorCode().toStdString() +
           (text.empty() ? std::string() : "（" + text + "）");
}

} // namespace store

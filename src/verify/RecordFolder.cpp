/*
 * Chooses the folder for records by trying to write rather than by reading permissions. The folder
 * beside the program is tried first, then one under the user's data location, and the reasons for
 * failure are gathered in one text.
 */
#include "verify/RecordFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace verify {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("verify::RecordFolder", text);
}

// Empty when a file can be made in `folder` (made first when missing);
// else the reason.
QString unwritable(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        return tr("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
    }
    // Creating a real file is the test. QTemporaryFile fills in the XXXXXX with a unique name and
    // removes the file when probe goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.probe-XXXXXX"));
    if (!probe.open()) {
        return tr("无法写入文件夹 %1：%2")
            .arg(QDir::toNativeSeparators(folder), probe.errorString());
    }
    return {};
}

} // namespace

RecordFolder recordFolder(const QString& programFolder)
{
    RecordFolder out;
    const QString beside = QDir(programFolder).filePath(QString::fromUtf8(kRecordFolderName));
    out.why = unwritable(beside);
    if (out.why.isEmpty()) {
        out.path = beside;
        return out;
    }
    out.fallback = true;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Without a data location, path stays empty and why holds only the first reason.
    if (data.isEmpty()) {
        return out;
    }
    const QString mine =
        QDir(data).filePath(QStringLiteral("wx7140d/") + QString::fromUtf8(kRecordFolderName));
    const QString dataWhy = unwritable(mine);
    if (dataWhy.isEmpty()) {
        out.path = mine;
    } else {
        // Neither folder worked, so both reasons are given.
        out.why += QStringLiteral("；") + dataWhy;
    }
    return out;
}

} // namespace verify

/*
 * Saves one finished run as a group of files under a shared base name and then adds the run to the
 * folder's summary table. The name is settled first, by trying suffixes until no file of the group
 * exists. JSON, CSV and the optional PDF follow, and the summary is read, extended and written
 * last, so its row never names a JSON file that was not written. Every write passes through one
 * lambda, and the first message it returns ends the run of steps.
 */
#include "verify/RecordFiles.h"

#include "verify/RecordJson.h"
#include "verify/RecordNames.h"
#include "verify/RecordTable.h"
#include "verify/SaveWhole.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace verify {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("verify::RecordFiles", text);
}

// One existing extension is enough, so the files of two runs never mix under one name, even if the
// earlier run has no PDF.
bool taken(const QDir& dir, const QString& base)
{
    for (const char* extension : {".json", ".csv", ".pdf"}) {
        if (QFileInfo::exists(dir.filePath(base + QLatin1String(extension)))) {
            return true;
        }
    }
    return false;
}

QString cannotSave(const QString& path, const QString& why)
{
    return tr("未能保存 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

} // namespace

std::variant<SavedRecord, QString>
saveRecord(const QString& folder, const VerificationRecord& record, const QByteArray& pdf)
{
    QDir dir(folder);
    if (!QDir().mkpath(folder)) {
        return tr("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
    }
    SavedRecord saved;
    const QString base = recordBaseName(record.serial, record.started);
    saved.baseName = base;
    for (int n = 2; taken(dir, saved.baseName); ++n) {
        saved.baseName = base + QStringLiteral("-%1").arg(n);
    }

    // An empty string means success. The path joins saved.files only after its write succeeded.
    const auto save = [&](const QString& path, const QByteArray& bytes) {
        if (const auto why = saveWhole(path, bytes)) {
            return cannotSave(path, *why);
        }
        saved.files.append(path);
        return QString();
    };
    const QString json = dir.filePath(saved.baseName + QStringLiteral(".json"));
    if (QString why = save(json, recordJson(record)); !why.isEmpty()) {
        return why;
    }
    if (QString why =
            save(dir.filePath(saved.baseName + QStringLiteral(".csv")), recordCsv(record));
        !why.isEmpty()) {
        return why;
    }
    if (!pdf.isEmpty()) {
        if (QString why = save(dir.filePath(saved.baseName + QStringLiteral(".pdf")), pdf);
            !why.isEmpty()) {
            return why;
        }
    }

    const QString summaryPath = dir.filePath(QString::fromUtf8(kSummaryFileName));
    QByteArray existing;
    if (QFile file(summaryPath); file.exists()) {
        // Going on with empty bytes here would replace all earlier rows with a header and a single
        // new row.
        if (!file.open(QIODevice::ReadOnly)) {
            return tr("未能读取 %1：%2")
                .arg(QDir::toNativeSeparators(summaryPath), file.errorString());
        }
        existing = file.readAll();
    }
    const QByteArray summary =
        withSummaryRow(existing, summaryRow(record, QFileInfo(json).fileName()));
    if (QString why = save(summaryPath, summary); !why.isEmpty()) {
        return why;
    }
    return saved;
}

} // namespace verify

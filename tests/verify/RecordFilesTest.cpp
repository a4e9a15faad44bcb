/*
 * Saves sample records through verify::saveRecord into temporary folders and reads the results
 * back from disk. A success yields a SavedRecord with the base name and the paths written, a
 * failure a QString with the reason. The cases cover a first save, a second one whose name is
 * already taken, and a folder that refuses writing.
 */
#include "RecordSample.h"

#include "support/ReadOnlyFolder.h"
#include "util/Csv.h"
#include "verify/RecordFiles.h"
#include "verify/RecordJson.h"
#include "verify/RecordNames.h"
#include "verify/RecordTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so comparing with
// known content also proves that the file exists.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RecordFiles, ARunsFilesAndItsLineInTheSummary)
{
    QTemporaryDir dir;
    // The folder has not been created at this point; saveRecord has to make it.
    const QString folder = dir.filePath(QString::fromUtf8("校验记录"));
    const verify::VerificationRecord record = sampleRecord();
    const QString base = verify::recordBaseName(record.serial, record.started);
    ASSERT_EQ(base, "WX-2026_0042-" + record.started.toString("yyyyMMdd-HHmmss"));

    const auto first = verify::saveRecord(folder, record, "%PDF-1.4 a page");
    // The message is evaluated only when the assertion fails, and then the variant does hold the
    // QString; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<verify::SavedRecord>(first))
        << std::get<QString>(first).toStdString();
    const auto& saved = std::get<verify::SavedRecord>(first);
    EXPECT_EQ(saved.baseName, base);
    const QDir out(folder);
    // The order is part of the check: JSON, CSV, certificate, then the summary shared by all runs
    // in the folder.
    EXPECT_EQ(saved.files,
              (QStringList{out.filePath(base + ".json"), out.filePath(base + ".csv"),
                           out.filePath(base + ".pdf"), out.filePath("校验汇总.csv")}));
    EXPECT_EQ(contentOf(out.filePath(base + ".json")), verify::recordJson(record));
    EXPECT_EQ(contentOf(out.filePath(base + ".csv")), verify::recordCsv(record));
    EXPECT_EQ(contentOf(out.filePath(base + ".pdf")), "%PDF-1.4 a page");

    // The same serial again within the second: a name of its own, and a
    // second line under the one header.
    const auto second = verify::saveRecord(folder, record, {});
    ASSERT_TRUE(std::holds_alternative<verify::SavedRecord>(second));
    EXPECT_EQ(std::get<verify::SavedRecord>(second).baseName, base + "-2");
    EXPECT_FALSE(QFile::exists(out.filePath(base + "-2.pdf"))) << "no certificate given";
    const auto summary = util::parseCsv(contentOf(out.filePath("校验汇总.csv")).toStdString());
    // One header and two runs make three rows.
    ASSERT_EQ(summary.size(), 3U);
    EXPECT_EQ(summary[0][0], "时间");
    EXPECT_EQ(summary[1][6], (base + ".json").toStdString());
    EXPECT_EQ(summary[2][6], (base + "-2.json").toStdString());
    // The sample fails because its third step is 2.97° off against a tolerance of 2.5°.
    EXPECT_EQ(summary[2][3], "不合格");
}

TEST(RecordFiles, AFolderThatCannotBeWrittenIsNamedWithTheReason)
{
    // The folder starts with a summary holding "kept", so the last check can tell that a refused
    // save left it as it was.
    ReadOnlyFolder folder("校验汇总.csv", "kept");
    if (!folder.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    const auto result = verify::saveRecord(folder.path(), sampleRecord(), "pdf");
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    const QString why = std::get<QString>(result);
    EXPECT_TRUE(why.startsWith(QString::fromUtf8("未能保存 "))) << why.toStdString();
    // The JSON is the file named in the reason, as the first one to be written.
    EXPECT_TRUE(why.contains(".json：")) << why.toStdString();
    EXPECT_EQ(contentOf(QDir(folder.path()).filePath("校验汇总.csv")), "kept");
}

} // namespace

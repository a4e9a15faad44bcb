/*
 * Checks that saving a file either replaces it completely or leaves the old one as it was. Each
 * test compares the content and also lists the folder, so that a leftover working file is noticed.
 * Failures are provoked with a folder that refuses writes and with a tiny mounted file system;
 * where the machine cannot provide these, the test is skipped.
 */
#include "verify/SaveWhole.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Hidden entries are listed too, or a leftover whose name starts with a dot would go unseen.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(SaveWhole, WritesNewFilesAndReplacesOldOnes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8("记录.json"));
    // The result is an optional reason for failure, so an empty one means the file was saved.
    ASSERT_FALSE(verify::saveWhole(path, "first"));
    EXPECT_EQ(contentOf(path), "first");
    ASSERT_FALSE(verify::saveWhole(path, QByteArray(100'000, 'x')));
    EXPECT_EQ(contentOf(path), QByteArray(100'000, 'x'));
    EXPECT_EQ(entries(dir.path()), QStringList{QString::fromUtf8("记录.json")})
        << "nothing left beside it";
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOther) << "others may read it";
}

TEST(SaveWhole, AFolderThatCannotBeWrittenLeavesTheOldFileWhole)
{
    ReadOnlyFolder folder("old.csv", "old content");
    if (!folder.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    const QString path = QDir(folder.path()).filePath("old.csv");
    const auto why = verify::saveWhole(path, "new content");
    ASSERT_TRUE(why);
    EXPECT_FALSE(why->isEmpty());
    // Qt's fallback text is "Unknown error", which would tell the operator nothing.
    EXPECT_FALSE(why->contains("Unknown", Qt::CaseInsensitive)) << why->toStdString();
    EXPECT_EQ(contentOf(path), "old content");
    EXPECT_EQ(entries(folder.path()), QStringList{"old.csv"});

    EXPECT_TRUE(verify::saveWhole(QDir(folder.path()).filePath("missing/x.csv"), "x"));
}

// A small file system of its own, which a write can fill: as root only.
class FullDisk
{
public:
    FullDisk()
    {
        // Mounting needs root; without it, or if mount fails, m_mounted stays false and the test
        // skips itself.
        if (::geteuid() != 0 || !m_dir.isValid()) {
            return;
        }
        m_mounted = QProcess::execute("mount",
                                      {"-t", "tmpfs", "-o", "size=64k", "none", m_dir.path()}) == 0;
    }
    // The body runs before m_dir is destroyed, so the file system is unmounted before the
    // temporary folder is removed.
    ~FullDisk()
    {
        if (m_mounted) {
            QProcess::execute("umount", {m_dir.path()});
        }
    }
    bool ok() const { return m_mounted; }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

TEST(SaveWholeOnAFullDisk, SaysSoAndLeavesTheOldFileWhole)
{
    FullDisk disk;
    if (!disk.ok()) {
        GTEST_SKIP() << "a small file system needs root and mount";
    }
    const QString path = disk.filePath("record.json");
    ASSERT_FALSE(verify::saveWhole(path, "old"));
    // 200,000 bytes cannot fit into 64k, while the three bytes of the old file did.
    const auto why = verify::saveWhole(path, QByteArray(200'000, 'x'));
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, QString::fromUtf8("磁盘已满"));
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entries(disk.path()), QStringList{"record.json"});
}

} // namespace

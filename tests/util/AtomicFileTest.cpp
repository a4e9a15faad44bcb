/*
 * Saves files through `util::saveFile` and `util::AtomicFile` and checks that the target holds
 * either the whole old content or the whole new one. The pieces go `open`, `write`, `commit`;
 * until the commit the new bytes lie in a temporary file beside the target, and dropping the
 * object without a commit removes it. An empty result means success, and a failure comes back as
 * the text of its reason. Listing the folder after a save shows whether anything was left behind.
 */
#include "util/AtomicFile.h"

#include "support/FullFolder.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

std::filesystem::path fsPath(const QString& path)
{
    return QFileInfo(path).filesystemFilePath();
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that is gone or unreadable apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A failed assertion here ends this helper but not the test that called it; the test goes on with
// its next line.
void writePlain(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QStringList entriesOf(const QString& folder)
{
    // Hidden entries are listed too, so a leftover temporary file is seen even if its name begins
    // with a dot.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(AtomicFile, ReplacesTheFileWholeAndLeavesNothingElse)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("通讯记录.csv"));
    writePlain(path, "old content");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup));

    const std::string bytes(300'000, 'n');
    EXPECT_EQ(util::saveFile(fsPath(path), bytes), std::nullopt);
    EXPECT_EQ(contentOf(path).toStdString(), bytes);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("通讯记录.csv")});
    // Qt also reports what the current user may do, and that depends on who runs the test. These
    // bits are masked out so that the owner, group and other bits can be compared exactly.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    EXPECT_EQ(QFile::permissions(path) & ~userBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup)
        << "the old file's permissions kept";

    // Written in pieces, the same.
    util::AtomicFile pieces(fsPath(path));
    ASSERT_EQ(pieces.open(), std::nullopt);
    for (const char* piece : {"4,", "9600", "\r\n"}) {
        ASSERT_EQ(pieces.write(piece), std::nullopt);
    }
    // The earlier content is still read at the target after all three pieces have been accepted.
    EXPECT_EQ(contentOf(path).toStdString(), bytes) << "nothing changes before the commit";
    ASSERT_EQ(pieces.commit(), std::nullopt);
    EXPECT_EQ(contentOf(path), "4,9600\r\n");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("通讯记录.csv")});
}

TEST(AtomicFile, ALinkIsSavedWhereItLeadsAndStaysALink)
{
    QTemporaryDir dir;
    const QString real = QDir(dir.path()).filePath("real.set");
    const QString link = QDir(dir.path()).filePath("comm.set");
    writePlain(real, "old");
    // The link's target is relative, so it is looked up from the link's own folder and not from
    // the current one.
    ASSERT_TRUE(QFile::link("real.set", link));
    ASSERT_EQ(util::saveFile(fsPath(link), "new"), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(real), "new");
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{"comm.set", "real.set"}));
}

TEST(AtomicFile, NotCommittedLeavesTheOldFileAndNoTrace)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("marks.csv");
    writePlain(path, "old");
    {
        util::AtomicFile file(fsPath(path));
        ASSERT_EQ(file.open(), std::nullopt);
        ASSERT_EQ(file.write("half of it"), std::nullopt);
        // Two entries are the old file and the unfinished new one.
        EXPECT_EQ(entriesOf(dir.path()).size(), 2U) << "the temporary file beside it";
    }
    EXPECT_EQ(contentOf(path), "old");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{"marks.csv"});
}

struct FailureCase
{
    const char* name;
    const char* target; // in the test's folder
    const char* reason;
};

// Where the save cannot even begin: the reason is the system's, and nothing
// is created or changed.
TEST(AtomicFile, RefusedSavesSayWhyAndChangeNothing)
{
    for (const FailureCase& c : {
             FailureCase{"missing folder", "missing/comm.set", "文件或设备不存在"},
             FailureCase{"a folder in the way", "folder", "这是一个文件夹"},
         }) {
        QTemporaryDir dir;
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
        // With something inside, the folder in the way shows whether the refused save removed or
        // emptied it.
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder/inside"));
        const auto failure =
            util::saveFile(fsPath(QDir(dir.path()).filePath(c.target)), "4,9600\r\n");
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(*failure, c.reason) << c.name;
        EXPECT_EQ(entriesOf(dir.path()), QStringList{"folder"}) << c.name;
        EXPECT_EQ(entriesOf(QDir(dir.path()).filePath("folder")), QStringList{"inside"}) << c.name;
    }
}

TEST(AtomicFile, AReadOnlyFolderKeepsTheOldFile)
{
    ReadOnlyFolder folder("comm.set", "4,9600\r\n");
    if (!folder.ok()) {
        GTEST_SKIP() << "no read-only folder can be made here";
    }
    // For an ordinary user it is the folder that lacks write permission, not the file. A save that
    // wrote over the file in place could therefore succeed; one that needs a new file beside it
    // cannot.
    const QString path = QDir(folder.path()).filePath("comm.set");
    const auto failure = util::saveFile(fsPath(path), "5,19200\r\n");
    ASSERT_TRUE(failure);
    // Root gets a read-only file system, anyone else a folder without write
    // permission.
    EXPECT_TRUE(*failure == "文件系统只读" || *failure == "没有权限") << *failure;
    EXPECT_EQ(contentOf(path), "4,9600\r\n");
    EXPECT_EQ(entriesOf(folder.path()), QStringList{"comm.set"});
}

struct FullCase
{
    const char* name;
    std::size_t bytes;      // what is saved
    // Must not be 0, or the write loop below would not move on.
    std::size_t pieceBytes; // written in pieces of this size
};

// A full disk shows at a write, at the flush or at the sync, depending on how
// much is written; wherever it shows, the save fails with the reason and the
// old file is whole.
TEST(AtomicFile, AFullDiskKeepsTheOldFileAndSaysSo)
{
    for (const FullCase& c : {
             FullCase{"comm.set's eight bytes", 8, 8},
             FullCase{"a CSV larger than the disk", 200'000, 200'000},
             FullCase{"a CSV in pieces", 200'000, 3000},
         }) {
        FullFolder full;
        if (!full.ok()) {
            GTEST_SKIP() << full.whyNot().toStdString();
        }
        const QString path = QDir(full.path()).filePath("saved.csv");
        const QByteArray old(5000, 'o');
        writePlain(path, old);
        // Filled after the old file is written, so that file is whole on the disk before space
        // runs out.
        ASSERT_TRUE(full.fill());

        util::AtomicFile file(fsPath(path));
        std::optional<std::string> failure = file.open();
        const std::string bytes(c.bytes, 'n');
        // Stops at the first failure, including one from `open`. With 200,000 bytes in pieces of
        // 3000 there are up to 67 writes, and the last, from 198,000, is cut by `substr` to the
        // 2000 bytes left.
        for (std::size_t at = 0; !failure && at < bytes.size(); at += c.pieceBytes) {
            failure = file.write(std::string_view(bytes).substr(at, c.pieceBytes));
        }
        // Commit is called even after a failed write, and must then refuse with that same reason.
        // Despite its name, `committed` holds the failure, so a value in it means the save did not
        // go through.
        const auto committed = file.commit();
        ASSERT_TRUE(committed) << c.name << ": a full disk never commits";
        EXPECT_EQ(*committed, "磁盘已满") << c.name;
        if (failure) {
            EXPECT_EQ(*failure, *committed) << c.name << ": the first reason sticks";
        }
        EXPECT_EQ(contentOf(path), old) << c.name;
        EXPECT_EQ(full.entries(), QStringList{"saved.csv"}) << c.name << ": nothing left behind";
    }
}

} // namespace

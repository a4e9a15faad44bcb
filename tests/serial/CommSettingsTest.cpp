/*
 * Exercises the small settings file that keeps a port and a rate as one comma-separated line.
 * Parsing is tried on raw bytes, while writing and reading go through real folders, with the file
 * located by commSetPath. A write returns an optional error text, empty on success, and a read
 * reports failure through a missing port.
 */
#include "serial/CommSettings.h"

#include "support/QtPrinting.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The marker keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(CommSettings, ParsesPortAndRate)
{
    struct Case
    {
        QByteArray content;
        std::optional<std::int16_t> port;
        std::int16_t rate;
    };
    // The fields are not judged alike. A bad port leaves the rate standing, but a rate that is no
    // number or exceeds 32767, such as 115200, costs the port as well. A negative rate keeps the
    // port and reads as 0. The binary row passes its length because it starts with a zero byte.
    const Case cases[] = {
        {"4,9600\r\n", 4, 9600},
        {"3,0\r\n", 3, 0},
        {"3,1200", 3, 1200},
        {" 5 , 19200 \r\n", 5, 19200},
        {"0,9600\r\n", 0, 9600}, // a port the component refuses is the window's call
        {"20,9600\r\n", 20, 9600},
        {"", {}, 0},
        {"4\r\n", {}, 0},
        {"garbage", {}, 0},
        {"4,abc\r\n", {}, 0},
        {"x,9600\r\n", {}, 9600},
        {"40000,9600\r\n", {}, 9600}, // does not fit 16 bits
        {"4,115200\r\n", {}, 0},
        {"4,-9600\r\n", 4, 0},
        {QByteArray("\x00\xFF\x01,\x02", 5), {}, 0},
    };
    for (const Case& c : cases) {
        const serial::CommSettings parsed = serial::parseCommSettings(c.content);
        EXPECT_EQ(parsed.port, c.port) << c.content.toStdString();
        EXPECT_EQ(parsed.rate, c.rate) << c.content.toStdString();
    }
}

TEST(CommSettings, WritesOneLineEndedByCrLf)
{
    QTemporaryDir folder;
    ASSERT_FALSE(serial::writeCommSettings(folder.path(), 4, 9600).has_value());
    EXPECT_EQ(contentOf(serial::commSetPath(folder.path())), QByteArray("4,9600\r\n"));
    ASSERT_FALSE(serial::writeCommSettings(folder.path(), 5, 19200).has_value());
    EXPECT_EQ(contentOf(serial::commSetPath(folder.path())), QByteArray("5,19200\r\n"));
    // Hidden files are listed too, so a leftover with a leading dot would also show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"comm.set"})
        << "no temporary file is left behind";
}

TEST(CommSettings, FailedWriteSaysWhyAndKeepsTheOldFile)
{
    ReadOnlyFolder folder("comm.set", "4,9600\r\n");
    if (!folder.ok()) {
        GTEST_SKIP() << "no read-only folder can be made here";
    }
    const auto error = serial::writeCommSettings(folder.path(), 5, 19200);
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(contentOf(serial::commSetPath(folder.path())), QByteArray("4,9600\r\n"));
}

TEST(CommSettings, UnreadableFilesGiveNoPort)
{
    QTemporaryDir folder;
    EXPECT_FALSE(serial::readCommSettings(folder.path()).port.has_value()) << "missing";
    // A directory of that name exists but cannot be read as a file, which differs from the missing
    // case above.
    ASSERT_TRUE(QDir(folder.path()).mkdir("comm.set"));
    EXPECT_FALSE(serial::readCommSettings(folder.path()).port.has_value()) << "a directory";
}

} // namespace

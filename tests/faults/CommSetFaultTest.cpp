/*
 * Starts the window against a comm.set in many awkward states and checks the port, the settings
 * and that the entry is left as it was. Each row builds its entry in the fixture's folder, or in a
 * read-only or full folder that then takes its place as the program folder. The fingerprint is
 * taken once the entry is complete and before the window opens, because both later comparisons
 * rest on it. Rows with `saveFails` go on to try a save, which must give one warning and change
 * nothing.
 */
#include "console/WindowFixture.h"

#include "console/MessageTexts.h"
#include "support/FullFolder.h"
#include "support/ReadOnlyFolder.h"

#include <QCryptographicHash>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands at comm.set when the window starts. The test's switch builds each kind, and the last
// two also move the program folder.
enum class Entry
{
    File,           // comm.set holding `content`
    Directory,      // a folder named comm.set
    NamedPipe,      // a fifo named comm.set, nobody writing
    Unreadable,     // `content` with no permissions at all
    ReadOnlyFolder, // `content` in a folder nobody may change
    FullDisk,       // `content` on a file system with not one byte free
};

struct CommSetCase
{
    const char* name;
    Entry entry;
    QByteArray content;
    qint64 digitsAfter; // that many more bytes of '7' follow the content
    // Counts from 0, so a file naming port 4 gives 3. Any value from 0 up also means that the port
    // must be ready after the start.
    int portIndex;      // the port list's selection after the start, -1 for none
    QString settings;
    bool saveFails; // a save is tried, and must fail
    // The reasons the message may give (root and others differ); empty: any.
    std::vector<QString> reasons = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommSetCase; without it a failing row is printed as raw bytes.
void PrintTo(const CommSetCase& c, std::ostream* out)
{
    *out << c.name;
}

// Whatever is at `path`, told apart down to the inode, so a replaced or
// rewritten file never passes for the old one.
std::string fingerprint(const QString& path)
{
    struct stat info = {};
    // lstat does not follow symbolic links, so a link put in the file's place shows up as a
    // change.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0) {
        return "missing";
    }
    std::string print = std::to_string(info.st_ino) + " mode " + std::to_string(info.st_mode) +
                        " size " + std::to_string(info.st_size);
    // Only regular files are opened: opening a fifo for reading would block here while nobody
    // writes to it. A file that cannot be read keeps its inode, mode and size in the print and
    // just lacks the hash.
    if (S_ISREG(info.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
            print += " sha256 " + hash.result().toHex().toStdString();
        }
    }
    return print;
}

class FaultCommSet : public WindowTest, public ::testing::WithParamInterface<CommSetCase>
{
};

TEST_P(FaultCommSet, StartsSoundlyAndNeverLosesTheOldFile)
{
    const CommSetCase& c = GetParam();
    // Declared outside the switch so that a special folder made in one case still exists when the
    // window opens.
    std::optional<ReadOnlyFolder> readOnly;
    std::optional<FullFolder> full;
    QString programFolder = folder.path();
    const QString path = QDir(programFolder).filePath("comm.set");
    switch (c.entry) {
    case Entry::File: {
        writeCommSet(c.content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        const QByteArray digits(1 << 20, '7');
        // Writes whole blocks of 1,048,576 digits, and left() trims the last one if less remains.
        // Fifty megabytes take 50 rounds; 0 writes nothing.
        for (qint64 left = c.digitsAfter; left > 0; left -= digits.size()) {
            ASSERT_GT(file.write(digits.left(left)), 0);
        }
        break;
    }
    case Entry::Directory:
        ASSERT_TRUE(QDir(programFolder).mkdir("comm.set"));
        break;
    case Entry::NamedPipe:
        ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0644), 0);
        break;
    case Entry::Unreadable:
        // Root bypasses permission bits, so the file would be read and COM4 selected, contrary to
        // what the row expects.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root reads a file without permissions; the named pipe row stands in";
        }
        writeCommSet(c.content);
        // Permissions go last, since the content could not be written once they are gone.
        ASSERT_TRUE(QFile::setPermissions(path, {}));
        break;
    case Entry::ReadOnlyFolder:
        readOnly.emplace("comm.set", c.content);
        if (!readOnly->ok()) {
            GTEST_SKIP() << "no read-only folder can be made here";
        }
        programFolder = readOnly->path();
        break;
    case Entry::FullDisk: {
        full.emplace();
        if (!full->ok()) {
            GTEST_SKIP() << full->whyNot().toStdString();
        }
        programFolder = full->path();
        QFile file(QDir(programFolder).filePath("comm.set"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.content), c.content.size());
        // Flushes QFile's buffer while there is still room; the bytes must be on the file system
        // before it is filled.
        file.close();
        // The port links also take up an entry in this folder, so they have to be made before
        // fill() uses the last space.
        for (int n : {4, 5}) {
            auto line = std::make_unique<PseudoTerminal>();
            line->linkAs(
                QDir(programFolder).filePath(QStringLiteral("COM%1").arg(n)).toStdString());
            lines[n] = std::move(line);
        }
        ASSERT_TRUE(full->fill());
        break;
    }
    }
    if (programFolder == folder.path()) {
        linkPort(4);
        linkPort(5);
    }
    // Built again from `programFolder`, because `path` still points into the fixture's folder when
    // a row has moved elsewhere.
    const QString commSet = QDir(programFolder).filePath("comm.set");
    const std::string before = fingerprint(commSet);

    openWindow(programFolder);
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), c.portIndex);
    EXPECT_EQ(window->linkState().CommReady, c.portIndex >= 0);
    EXPECT_EQ(window->comm().Settings(), c.settings);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(fingerprint(commSet), before) << "the start never touches the file";

    if (c.saveFails) {
        pick("Combo1", 4);
        click("cmdCom");
        // Stops the test here on a wrong count, as the checks below index boxes[0].
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_TRUE(boxes[0].text.startsWith(MessageTexts::notSaved.arg(QString())))
            << boxes[0].text.toStdString();
        if (!c.reasons.empty()) {
            EXPECT_TRUE(std::any_of(c.reasons.begin(), c.reasons.end(),
                                    [&](const QString& reason) {
                                        return boxes[0].text == MessageTexts::notSaved.arg(reason);
                                    }))
                << "the system's reason, in Chinese: " << boxes[0].text.toStdString();
        }
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(fingerprint(commSet), before) << "a failed save leaves the old file whole";
    }
}

// The shift is done in int and gives 52,428,800; from 2048 megabytes up it would no longer fit.
constexpr qint64 fiftyMegabytes = 50 << 20;

// Contents with zero bytes need an explicit length, or QByteArray would stop at the first one: the
// UTF-16 row is a byte order mark and 8 characters, 9 units of 2 bytes, hence 18. The last
// argument turns each row's name into the test's name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Entries, FaultCommSet,
    ::testing::Values(
        CommSetCase{
            "FiftyMegabytesOfDigits", Entry::File, {}, fiftyMegabytes, -1, "9600,N,8,1", false},
        CommSetCase{"GoodLineThenFiftyMegabytes", Entry::File, "4,19200\r\n", fiftyMegabytes, 3,
                    "19200,N,8,1", false},
        // Cut anywhere short of its end, this line reads as some other rate.
        CommSetCase{"LongFirstLine", Entry::File, "4," + QByteArray(300, '0') + "19200\r\n", 0, -1,
                    "9600,N,8,1", false},
        CommSetCase{"NulInTheRate", Entry::File, "4,96" + QByteArray(1, '\0') + "00\r\n", 0, -1,
                    "9600,N,8,1", false},
        CommSetCase{"SavedAsUtf16", Entry::File,
                    QByteArray(reinterpret_cast<const char*>(u"\uFEFF4,9600\r\n"), 18), 0, -1,
                    "9600,N,8,1", false},
        CommSetCase{
            "Directory", Entry::Directory, {}, 0, -1, "9600,N,8,1", true, {"这是一个文件夹"}},
        CommSetCase{"NamedPipe", Entry::NamedPipe, {}, 0, -1, "9600,N,8,1", false},
        CommSetCase{"Unreadable", Entry::Unreadable, "4,9600\r\n", 0, -1, "9600,N,8,1", false},
        CommSetCase{"ReadOnlyFolder",
                    Entry::ReadOnlyFolder,
                    "5,19200\r\n",
                    0,
                    4,
                    "19200,N,8,1",
                    true,
                    {"文件系统只读", "没有权限"}},
        CommSetCase{
            "FullDisk", Entry::FullDisk, "4,9600\r\n", 0, 3, "9600,N,8,1", true, {"磁盘已满"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

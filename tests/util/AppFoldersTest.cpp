/*
 * Checks which folders a program is given for its settings and data: beside itself where it may
 * write, or under the user's home or XDG folders where it is installed or the folder is read-only.
 * Each test runs with its own HOME and current folder inside a temporary folder, so the real
 * user's files stay out of it. `AppFolders` is built after the variables are set, and from the
 * program's folder and the list of install folders a test chooses. The environment and current
 * folder belong to the whole process, so they are put back after each test.
 */
#include "util/AppFolders.h"

#include "support/QtPrinting.h"
#include "support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using util::AppFolders;
using util::DataKind;

// HOME and the XDG folders of a made-up user in a temporary folder, put back
// as they were afterwards.
class AppFoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* name : kVariables) {
            // Unset and empty are kept apart: an empty variable must come back as empty, and an
            // unset one must be removed again.
            m_saved.push_back(qEnvironmentVariableIsSet(name)
                                  ? std::optional<QByteArray>(qgetenv(name))
                                  : std::nullopt);
            qunsetenv(name);
        }
        qputenv("HOME", QFile::encodeName(path("home")));
        QDir().mkpath(path("home"));
        QDir().mkpath(path("program"));
        // A relative folder, were it taken, lands in the temporary folder.
        m_savedCurrent = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }

    void TearDown() override
    {
        // The current folder goes back while `m_dir` still exists; the temporary folder is deleted
        // later, with the fixture.
        QDir::setCurrent(m_savedCurrent);
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (m_saved[i]) {
                qputenv(kVariables[i], *m_saved[i]);
            } else {
                qunsetenv(kVariables[i]);
            }
        }
    }

    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }

    // `m_saved` holds the old values in this same order, and `TearDown` pairs the two by index.
    static constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    QTemporaryDir m_dir;
    std::vector<std::optional<QByteArray>> m_saved;
    QString m_savedCurrent;
};

TEST_F(AppFoldersTest, AFolderTheUserMayWriteKeepsEverythingBesideTheProgram)
{
    // The install folder named here is an unrelated one, so what counts is that the program's own
    // folder can be written to.
    const AppFolders folders(path("program"), {path("elsewhere/bin")});
    EXPECT_TRUE(folders.besideProgram());
    EXPECT_EQ(folders.settingsFolder(), path("program"));
    EXPECT_EQ(folders.dataFolder(DataKind::Records), path("program/校验记录"));
    // Asking for a data folder also creates it.
    EXPECT_TRUE(QFileInfo(path("program/校验记录")).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("home/.config"))) << "nothing of the user's is touched";
    EXPECT_FALSE(QFileInfo::exists(path("home/.local")));
}

struct UserFolderCase
{
    const char* name;
    const char* configHome; // nullptr: unset; relative ones are under the temporary folder
    const char* dataHome;
    const char* settings; // expected, under the temporary folder
    const char* records;
};

TEST_F(AppFoldersTest, AnInstalledProgramKeepsItsFilesInTheUsersFolders)
{
    // The program's folder is not among the install folders passed below, so the missing write
    // permission alone must send the files to the user's folders.
    const ReadOnlyFolder program(QStringLiteral("wx7140d"), "a program");
    if (!program.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    const UserFolderCase cases[] = {
        {"Defaults", nullptr, nullptr, "home/.config/wx7140d",
         "home/.local/share/wx7140d/校验记录"},
        {"XdgFolders", "/cfg", "/data", "cfg/wx7140d", "data/wx7140d/校验记录"},
        {"EmptyXdgIsUnset", "", "", "home/.config/wx7140d", "home/.local/share/wx7140d/校验记录"},
        // Relative values are invalid by the base directory rules: ignored.
        {"RelativeXdgIgnored", "relative-cfg", "relative-data", "home/.config/wx7140d",
         "home/.local/share/wx7140d/校验记录"},
    };
    for (const UserFolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A value with a leading slash is moved into the temporary folder: "/cfg" loses its slash
        // and becomes the full path of `cfg` there. An empty or relative value is set just as it
        // stands, since those are the forms under test. Null must be dealt with first, because the
        // slash check reads the first character.
        const auto set = [this](const char* variable, const char* value) {
            if (value == nullptr) {
                qunsetenv(variable);
            } else {
                const bool absolute = value[0] == '/';
                qputenv(variable, QFile::encodeName(absolute ? path(QString::fromUtf8(value + 1))
                                                             : QString::fromUtf8(value)));
            }
        };
        set("XDG_CONFIG_HOME", c.configHome);
        set("XDG_DATA_HOME", c.dataHome);

        // Built anew for each case, after the variables are set.
        const AppFolders folders(program.path(), {path("elsewhere/bin")});
        EXPECT_FALSE(folders.besideProgram());
        EXPECT_EQ(folders.settingsFolder(), path(QString::fromUtf8(c.settings)));
        EXPECT_EQ(folders.dataFolder(DataKind::Records), path(QString::fromUtf8(c.records)));
        EXPECT_TRUE(QFileInfo(path(QString::fromUtf8(c.settings))).isDir()) << "made for saving";
        EXPECT_TRUE(QFileInfo(path(QString::fromUtf8(c.records))).isDir());
    }
    // The current folder is the temporary folder, so a relative value taken by mistake would show
    // up at exactly this path.
    EXPECT_FALSE(QFileInfo::exists(path("relative-cfg")))
        << "a relative XDG folder is never made in the current folder";
    EXPECT_FALSE(QFileInfo::exists(path("relative-data")));
}

TEST_F(AppFoldersTest, TheSystemsProgramFoldersAreNeverTheUsersEvenForRoot)
{
    // Root may write /usr/bin, but its settings belong in its home.
    for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        // Systems differ in which of these exist, and one that is absent is passed over.
        if (QFileInfo(QString::fromUtf8(folder)).isDir()) {
            EXPECT_FALSE(
                AppFolders(QString::fromUtf8(folder), util::installFolders()).besideProgram())
                << folder;
        }
    }
}

struct InstallFolderCase
{
    const char* name;
    const char* program;
    const char* installFolder;
    bool beside;
};

TEST_F(AppFoldersTest, AWritableFolderTheProgramIsInstalledToCounts)
{
    QDir().mkpath(path("prefix/bin/wx7140d"));
    // This folder must exist for `prefix/binary/../bin` to lead anywhere, and its name begins with
    // that of `prefix/bin`, which a plain comparison of the text would take for a folder inside
    // it.
    QDir().mkpath(path("prefix/binary"));
    // The link is `linked-bin` and leads to `prefix/bin`.
    ASSERT_TRUE(QFile::link(path("prefix/bin"), path("linked-bin")));
    // All these folders can be written to, so only where they lie decides. Being the install
    // folder or inside it counts as installed, however the path is spelled: `linked-bin` and
    // `prefix/bin` are one folder. A folder above it, or a neighbour with a longer name, does not
    // count.
    const InstallFolderCase cases[] = {
        {"TheFolderItself", "prefix/bin", "prefix/bin", false},
        {"WithATrailingSlash", "prefix/bin", "prefix/bin/", false},
        {"ThroughALink", "linked-bin", "prefix/bin", false},
        {"ToALink", "prefix/bin", "linked-bin", false},
        {"ThroughDotDot", "prefix/binary/../bin", "prefix/bin", false},
        {"AFolderInsideIt", "prefix/bin/wx7140d", "prefix/bin", false},
        {"ANameThatOnlyBeginsTheSame", "prefix/binary", "prefix/bin", true},
        {"TheFolderAbove", "prefix", "prefix/bin", true},
    };
    for (const InstallFolderCase& c : cases) {
        EXPECT_EQ(AppFolders(path(QString::fromUtf8(c.program)),
                             {path(QString::fromUtf8(c.installFolder))})
                      .besideProgram(),
                  c.beside)
            << c.name;
    }
    const AppFolders installed(path("prefix/bin"), {path("prefix/bin")});
    EXPECT_EQ(installed.settingsFolder(), path("home/.config/wx7140d"));
    // Working out the folders leaves no settings file behind in the install folder.
    EXPECT_FALSE(QFileInfo::exists(path("prefix/bin/comm.set")));
}

TEST_F(AppFoldersTest, EachKindOfDataHasAFolderOfItsOwn)
{
    // Both layouts are checked: first beside the program, then with the program's own folder
    // listed as an install folder, which moves everything under HOME.
    for (const bool installed : {false, true}) {
        const AppFolders folders(path("program"), {installed ? path("program") : path("other")});
        const QString records = folders.dataFolder(DataKind::Records);
        const QString logs = folders.dataFolder(DataKind::Logs);
        const QString databases = folders.dataFolder(DataKind::Databases);
        EXPECT_NE(records, logs);
        EXPECT_NE(logs, databases);
        EXPECT_NE(records, databases);
        for (const QString& folder : {records, logs, databases}) {
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
            // In the layout beside the program, settings lie in the program's folder itself and
            // data in folders below it.
            EXPECT_NE(folder, folders.settingsFolder()) << "data never mixes with settings";
        }
    }
}

TEST_F(AppFoldersTest, AFolderThatCannotBeMadeIsStillNamedForTheSaveToReportWhy)
{
    const ReadOnlyFolder readOnly(QStringLiteral("placeholder"), "x");
    if (!readOnly.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    // The data folder now lies where nothing can be created, while the program counts as installed
    // and so has to use it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(readOnly.path()));
    const AppFolders folders(path("program"), {path("program")});
    const QString expected = QDir(readOnly.path()).filePath(QStringLiteral("wx7140d/日志"));
    // The path comes back even though it could not be made, so a later save fails on a named
    // folder instead of an empty path.
    EXPECT_EQ(folders.dataFolder(DataKind::Logs), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));
}

} // namespace

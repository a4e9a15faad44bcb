/*
 * Puts the recorder through what can go wrong around it: a kill in mid-recording, a second
 * recorder on the same file, a file of another kind, a read-only folder and a full disk. Most
 * tests then look at the file itself, through Python's sqlite3 or byte for byte, to see that
 * committed readings survived or that a refused file was not touched. The kill needs a process of
 * its own, so it drives the store-writer program and follows it by the lines it prints. The full
 * disk needs root to mount a small file system and is skipped otherwise.
 */
#include "RecordsFixture.h"

#include "ChildProcess.h"
#include "support/ReadOnlyFolder.h"

#include <QFile>

#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The readings store-writer makes, as it documents them.
readings::Reading writerReading(long long i, long long t0)
{
    // Has to agree with readingNumber in store-writer. For i = 49 both give t0 + 490 ms, station 2
    // and 0xFFFF; for i = 50, t0 + 500 ms, station 3 and raw 350.
    return readingAt(t0 + i * 10, static_cast<std::uint8_t>(1 + i % 3),
                     i % 50 == 49 ? 0xFFFF : static_cast<std::uint16_t>((i * 7) % 3600));
}

long long lastNumberAfter(const std::string& output, const std::string& word)
{
    // The last mention wins, as the writer prints a growing count: after "committed 200" and
    // "committed 400" the result is 400. With no such word yet it is -1.
    const auto at = output.rfind(word + " ");
    return at == std::string::npos ? -1 : std::stoll(output.substr(at + word.size() + 1));
}

void expectWriterReadings(const FileDump& dump, long long count, long long t0)
{
    ASSERT_EQ(dump.readings.size(), static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i) {
        const readings::Reading want = writerReading(i, t0);
        const ReadingRow& row = dump.readings[static_cast<std::size_t>(i)];
        ASSERT_EQ(row.time, store::utcText(want.wallMs)) << i;
        ASSERT_EQ(row.station, want.station) << i;
        ASSERT_EQ(row.raw, want.raw) << i;
    }
}

TEST_F(RecordsTest, AKilledRecorderLosesAtMostItsLastSecondAndIsResumed)
{
    const long long t0 = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    constexpr long long kEvery = 5; // ms between readings: 200 a second
    long long kept = 0;
    {
        ChildProcess writer(
            {WX_STORE_WRITER, file(), "0", "1000000", std::to_string(t0), std::to_string(kEvery)});
        // A few commits in, then killed in the midst of recording.
        const auto said = writer.waitForLine("committed", 20s);
        ASSERT_TRUE(said) << writer.output();
        ASSERT_TRUE(writer.waitForLine(
            "appended " + std::to_string(lastNumberAfter(writer.output(), "committed") + 300),
            20s));
        writer.signal(SIGKILL);
        EXPECT_EQ(writer.finish(10s), 128 + SIGKILL);
        // Read once the process has ended, so that the last lines it got out are counted. Both are
        // running totals from index 0, so they compare directly with the row count.
        const long long committed = lastNumberAfter(writer.output(), "committed");
        const long long appended = lastNumberAfter(writer.output(), "appended");

        const FileDump dump = dumpFile(path());
        EXPECT_EQ(dump.integrity, "ok");
        kept = static_cast<long long>(dump.readings.size());
        // The file may hold more than was announced: the kill can fall between a commit and the
        // line that reports it.
        EXPECT_GE(kept, committed) << "a commit the writer saw done is in the file";
        // At most a second of readings went with the process, and a little
        // more for the commit under way when a loaded machine ran it late.
        EXPECT_LE(appended - kept, 1500 / kEvery) << appended << " appended";
        expectWriterReadings(dump, kept, t0);
    }
    {
        // Going on at index kept with the same t0 makes the two runs one unbroken series, so the
        // whole file can be checked from 0 to kept + 300.
        ChildProcess writer(
            {WX_STORE_WRITER, file(), std::to_string(kept), "300", std::to_string(t0), "1"});
        ASSERT_TRUE(writer.waitForLine("done", 30s)) << writer.output();
        EXPECT_EQ(writer.finish(10s), 0);
    }
    const FileDump dump = dumpFile(path());
    EXPECT_EQ(dump.integrity, "ok");
    expectWriterReadings(dump, kept + 300, t0);
    const MeansCheck check = checkMeans(path());
    EXPECT_TRUE(check.problems.empty()) << check.problems.front();
}

TEST_F(RecordsTest, NoTwoRecordersShareAFile)
{
    auto first = openRecorder();
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_FALSE(store::Recorder::open(file(), options(), error));
    EXPECT_NE(error.find("另一个程序"), std::string::npos) << error;
    // Destroying the first recorder gives the file up. Opening must then succeed, which shows that
    // the refusal was due to the other holder and not to the file.
    first.reset();
    EXPECT_TRUE(store::Recorder::open(file(), options(), error)) << error;
}

// A file the recorder must refuse, with the words its error has to contain.
struct ForeignFile
{
    const char* name;
    QByteArray content;
    const char* reason;
};

TEST_F(RecordsTest, AFileThatHoldsSomethingElseIsLeftAlone)
{
    // An SQLite file of another program's (one table "jobs"), taken from
    // Python's sqlite3, and a text file.
    QProcess python;
    const QString other = dir.filePath(QStringLiteral("other.sqlite"));
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); "
                                 "d.execute('create table jobs(x)'); d.commit()"),
                  other});
    ASSERT_TRUE(python.waitForFinished(30000));
    QFile otherFile(other);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const ForeignFile cases[] = {
        {"other.sqlite", otherFile.readAll(), "不是本工具的记录文件"},
        {"notes.txt", QByteArray("风向 180\n"), "不是 SQLite 数据库文件"},
    };
    for (const ForeignFile& c : cases) {
        const QString target = dir.filePath(QStringLiteral("target-") + QLatin1String(c.name));
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.content);
        out.close();
        std::string error;
        EXPECT_FALSE(store::Recorder::open(target.toStdString(), options(), error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        QFile in(target);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), c.content) << c.name;
    }
}

TEST_F(RecordsTest, AReadOnlyFolderIsSaidAtOnceAndItsFileLeftAsItWas)
{
    {
        auto recorder = openRecorder();
        ASSERT_TRUE(recorder);
        append(*recorder, readingAt(kTen, 1, 1800));
    }
    // The recorder is gone by now, so this is a finished and valid records file, and the refusal
    // below cannot be put down to its content.
    QFile made(path());
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    const QByteArray content = made.readAll();

    ReadOnlyFolder folder(QStringLiteral("readings.sqlite"), content);
    if (!folder.ok()) {
        GTEST_SKIP() << "no read-only folder can be had here";
    }
    for (const char* name : {"readings.sqlite", "new.sqlite", "记录/readings.sqlite"}) {
        const std::string target =
            (folder.path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
        std::string error;
        EXPECT_FALSE(store::Recorder::open(target, options(), error));
        EXPECT_NE(error.find("无法记录到 " + target + "："), std::string::npos) << error;
        // Permission bits do not hold root back, so for root the refusal has to come from the file
        // system itself and is worded differently.
        const bool root = ::geteuid() == 0;
        EXPECT_NE(error.find(root ? "文件系统只读" : "没有权限"), std::string::npos) << error;
    }
    QFile kept(folder.path() + QStringLiteral("/readings.sqlite"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), content);
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/new.sqlite")));
    EXPECT_FALSE(QFile::exists(folder.path() + QStringLiteral("/记录")));
}

// A small file system of its own, mounted for the test: only root may.
class MountedFolder
{
public:
    explicit MountedFolder(const char* size)
    {
        // Without root or a temporary folder nothing is mounted and ok() stays false, so a test
        // must ask it before using path().
        if (::geteuid() != 0 || !m_dir.isValid()) {
            return;
        }
        m_mounted = run({"mount", "-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(size), "none",
                         m_dir.path()});
    }
    ~MountedFolder()
    {
        if (m_mounted) {
            // Runs before m_dir is destroyed, so the folder is detached by the time it is removed.
            // The -l detaches it even if something still holds a file there.
            run({"umount", "-l", m_dir.path()});
        }
    }
    bool ok() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    static bool run(const QStringList& args)
    {
        QProcess process;
        process.start(args.first(), args.mid(1));
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Records to `recorder` until it stops; the reasons it gave.
std::vector<std::string> recordUntilStopped(store::Recorder& recorder,
                                            std::atomic<std::int64_t>& clock)
{
    std::vector<std::string> reasons;
    recorder.setStoppedHandler([&reasons](const std::string& r) { reasons.push_back(r); });
    std::int64_t t = kTen;
    // One pass is 200 readings 5 ms apart, a second of test time. The limit of 600 passes, 120,000
    // readings, ends the loop should the disk never fill.
    for (int second = 0; second < 600 && recorder.recording(); ++second) {
        for (int i = 0; i < 200; ++i) {
            clock = t += 5;
            recorder.append(readingAt(t, static_cast<std::uint8_t>(1 + i % 4), 1800));
        }
        // Despite its name this is the number appended so far, which the commits have to reach.
        // The wait also ends when recording stops, as those readings may then never be committed.
        const auto committed = recorder.counts().appended;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return recorder.counts().committed >= committed || !recorder.recording(); },
            10000));
        recorder.deliver();
    }
    // Told once however often it is asked.
    for (int i = 0; i < 5; ++i) {
        recorder.deliver();
    }
    // Recording has stopped, so this reading has nowhere to go; the caller expects the dropped
    // count to be above zero.
    recorder.append(readingAt(t + 5, 1, 1800));
    return reasons;
}

TEST_F(RecordsTest, AFullDiskIsSaidOnceAndTheFileKeepsWhatWasCommitted)
{
    MountedFolder small("300k");
    if (!small.ok()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::string target = (small.path() + QStringLiteral("/readings.sqlite")).toStdString();
    std::string error;
    auto o = options();
    o.commitEvery = 20ms;
    auto recorder = store::Recorder::open(target, o, error);
    ASSERT_TRUE(recorder) << error;
    const auto reasons = recordUntilStopped(*recorder, clock);
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_NE(reasons[0].find("磁盘已满"), std::string::npos) << reasons[0];
    EXPECT_FALSE(recorder->recording());
    const auto counts = recorder->counts();
    EXPECT_GT(counts.committed, 0u);
    EXPECT_LT(counts.committed, counts.appended) << "the readings of the failed commit are lost";
    EXPECT_GT(counts.dropped, 0u);
    // Ends the recorder while the small file system is still mounted. The file must then hold
    // exactly the committed readings, with nothing of the failed commit.
    recorder.reset();

    const FileDump dump = dumpFile(QString::fromStdString(target));
    EXPECT_EQ(dump.integrity, "ok");
    EXPECT_EQ(dump.readings.size(), counts.committed);
}

} // namespace

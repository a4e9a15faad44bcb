/*
 * Gives the recorder tests a temporary folder, a wall clock they set by hand, and two views of the
 * finished file. The views come from a Python script run as a separate process, so what the
 * recorder wrote is judged by other code than its own: dumpFile() returns the rows, checkMeans()
 * the outcome of a fresh summary. Both go through runChecker(), which reports a failed run as a
 * test failure. The fixture's append() moves the clock before it passes a reading on.
 */
#pragma once

#include "readings/ReadingsLog.h"
#include "store/Recorder.h"
#include "store/UtcTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// 2026-03-01T10:00:00.000Z, on the tens.
inline constexpr std::int64_t kTen = 1772359200000;
// kTen is a whole multiple of 10 * kMinute, so kTen + 10 * kMinute is the first millisecond of the
// next interval.
inline constexpr std::int64_t kMinute = 60'000;

inline readings::Reading readingAt(std::int64_t wallMs, std::uint8_t station, std::uint16_t raw,
                                   std::optional<std::uint16_t> second = std::nullopt)
{
    readings::Reading r;
    r.wallMs = wallMs;
    r.monoMs = wallMs;
    r.station = station;
    r.raw = raw;
    r.second = second;
    return r;
}

// A row of the file as Python's sqlite3 reads it.
struct ReadingRow
{
    std::string time;
    int station = 0;
    int raw = 0;
    std::optional<double> direction;
    int status = 0;
    std::optional<int> raw2;
};

// The optional values are empty where the file holds null, as for an interval whose readings were
// out of range or cancelled out.
struct MeanRow
{
    std::string start;
    int station = 0;
    long long count = 0;
    std::optional<double> mean;
    std::optional<double> sigma;
    std::optional<double> arcFrom;
    std::optional<double> arcTo;
    long long outOfRange = 0;
};

struct FileDump
{
    std::string integrity;
    std::string journalMode;
    std::vector<ReadingRow> readings;
    std::vector<MeanRow> means;
};

inline QByteArray runChecker(const char* command, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(WX_CHECK_RECORDS), QString::fromLatin1(command), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        // Not fatal: the test is marked failed and goes on with empty output, which dumpFile()
        // turns into an empty dump and checkMeans() into zeros without problems.
        ADD_FAILURE() << "check_records.py " << command
                      << " failed: " << python.readAllStandardError().toStdString();
        return {};
    }
    return python.readAllStandardOutput();
}

inline std::optional<double> optionalNumber(const QJsonValue& v)
{
    // Only a JSON null becomes nullopt, so the checker has to write null for an empty column; an
    // element missing from the array would read as 0.
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

// The file read with Python's sqlite3, read-only.
inline FileDump dumpFile(const QString& path)
{
    FileDump dump;
    for (const QByteArray& line : runChecker("dump", path).split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        // One JSON array to a line, its first element naming the kind of row; other kinds are
        // passed over.
        const QJsonArray row = QJsonDocument::fromJson(line).array();
        const QString kind = row.at(0).toString();
        if (kind == QLatin1String("integrity")) {
            dump.integrity = row.at(1).toString().toStdString();
            dump.journalMode = row.at(2).toString().toStdString();
        } else if (kind == QLatin1String("reading")) {
            ReadingRow r;
            r.time = row.at(1).toString().toStdString();
            r.station = row.at(2).toInt();
            r.raw = row.at(3).toInt();
            r.direction = optionalNumber(row.at(4));
            r.status = row.at(5).toInt();
            if (!row.at(6).isNull()) {
                r.raw2 = row.at(6).toInt();
            }
            dump.readings.push_back(r);
        } else if (kind == QLatin1String("mean")) {
            MeanRow m;
            m.start = row.at(1).toString().toStdString();
            m.station = row.at(2).toInt();
            m.count = row.at(3).toInteger();
            m.mean = optionalNumber(row.at(4));
            m.sigma = optionalNumber(row.at(5));
            m.arcFrom = optionalNumber(row.at(6));
            m.arcTo = optionalNumber(row.at(7));
            m.outOfRange = row.at(8).toInteger();
            dump.means.push_back(m);
        }
    }
    return dump;
}

// Python's own summary of each interval's readings set against means_10min.
struct MeansCheck
{
    int checked = 0;
    int written = 0;
    std::vector<std::string> problems;
};

inline MeansCheck checkMeans(const QString& path)
{
    const QJsonObject result = QJsonDocument::fromJson(runChecker("check-means", path)).object();
    MeansCheck check;
    check.checked = result.value(QLatin1String("checked")).toInt();
    check.written = result.value(QLatin1String("written")).toInt();
    for (const QJsonValue& p : result.value(QLatin1String("problems")).toArray()) {
        check.problems.push_back(p.toString().toStdString());
    }
    return check;
}

// A records file in a folder of its own, and a wall clock the test moves.
class RecordsTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("readings.sqlite")); }
    std::string file() const { return path().toStdString(); }

    store::RecorderOptions options()
    {
        store::RecorderOptions o;
        // Holds a pointer to the fixture, so a recorder must not outlive the test.
        o.wallClock = [this] { return clock.load(); };
        o.commitEvery = std::chrono::milliseconds(100);
        return o;
    }

    std::unique_ptr<store::Recorder> openRecorder(store::RecorderOptions o)
    {
        std::string error;
        auto recorder = store::Recorder::open(file(), std::move(o), error);
        // ASSERT cannot be used in a function that returns a value, so a null recorder is passed
        // back and the caller has to assert it.
        EXPECT_TRUE(recorder) << error;
        return recorder;
    }
    std::unique_ptr<store::Recorder> openRecorder() { return openRecorder(options()); }

    // Appends at the reading's time, as a poll does.
    void append(store::Recorder& recorder, const readings::Reading& reading)
    {
        // Set before the append, and never back: a reading older than the clock leaves it where it
        // is.
        clock = std::max(clock.load(), reading.wallMs);
        recorder.append(reading);
    }

    // False at once when recording stopped instead.
    static bool waitForCommitted(store::Recorder& recorder, std::uint64_t count,
                                 int timeoutMs = 10000)
    {
        // The wait ends on success, timeout or a stop, so the count is looked at again to tell
        // them apart. It counts what this recorder committed since it was opened, not the rows in
        // the file.
        return QTest::qWaitFor(
                   [&] { return recorder.counts().committed >= count || !recorder.recording(); },
                   timeoutMs) &&
               recorder.counts().committed >= count;
    }

    QTemporaryDir dir;
    std::atomic<std::int64_t> clock{kTen};
};

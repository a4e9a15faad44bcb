// wx-bench-store [--seconds N] [--every MS] [--commit MS] [--folder DIR]
//                [--cadence-only | --batches N]
//
// The readings database's figures, each in a file of its own in DIR (a
// temporary folder by default). Prints one line of key=value figures:
//   record_cpu_us      CPU (all threads) that recording adds per reading: a
//                      reading every 50 ms and a commit every second for N
//                      seconds (default 30), less the same loop without a
//                      recorder (--every MS and --commit MS change the pace)
//   recorder_thread_us the recorder's own thread's share of it
//   poll_thread_us     the polling thread's share (append(); the noise of
//                      the machine's load shows here most)
//   day_mb             the file after a day of one station at 50 ms
//                      (1,728,000 readings and their means)
//   bytes_per_reading  that file's size per reading
//   means_30d_ms       opening a file with 30 days of 10-minute means of three
//                      stations and reading one station's 30 days (median of 5)
//   means_30d_rows     the means that read gives
//   export_week_s      a week of one station at 1 s (604,800 readings) written
//                      as CSV to a file
//   export_week_json_s the same as JSON lines
//   export_week_mb     the CSV file's size
// --cadence-only measures the first three and stops; --batches N records N
// batches of 20 readings as fast as they commit and stops: for callgrind,
// whose instruction counts the machine's load does not disturb.

#include "store/Archive.h"
#include "store/Recorder.h"
#include "store/UtcTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Nanoseconds on a CPU of each of the process's threads, by thread id.
std::map<std::string, long long> threadsCpuNs()
{
    std::map<std::string, long long> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream stat("/proc/self/task/" + tid.toStdString() + "/schedstat");
        long long ns = 0;
        if (stat >> ns) {
            out[tid.toStdString()] = ns;
        }
    }
    return out;
}

// 2026-03-01T00:00:00.000Z.
constexpr std::int64_t kStart = 1772323200000;

// A vane that wanders: a random walk in tenths, as a real sensor's readings
// are (what the file's size depends on).
class Vane
{
public:
    readings::Reading next(std::int64_t wallMs, std::uint8_t station)
    {
        m_tenths = (m_tenths + 3600 + static_cast<int>(m_step(m_random))) % 3600;
        readings::Reading r;
        r.wallMs = wallMs;
        r.monoMs = wallMs;
        r.station = station;
        r.raw = static_cast<std::uint16_t>(m_tenths);
        return r;
    }

private:
    std::mt19937 m_random{7};
    std::uniform_int_distribution<int> m_step{-15, 15};
    int m_tenths = 1800;
};

std::unique_ptr<store::Recorder> openRecorder(const QString& path, store::RecorderOptions options)
{
    std::string error;
    auto recorder = store::Recorder::open(path.toStdString(), std::move(options), error);
    if (!recorder) {
        std::fprintf(stderr, "wx-bench-store: %s\n", error.c_str());
        std::exit(1);
    }
    return recorder;
}

void waitForCommitted(store::Recorder& recorder, std::uint64_t count)
{
    while (recorder.counts().committed < count && recorder.recording()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Readings at a fixed cadence of real time, recorded or not: the CPU the
// process spent, and that of the calls to append().
struct CadenceRun
{
    double cpu = 0;
    double mainCpu = 0;  // the polling thread's
    double otherCpu = 0; // the recorder's thread's
    long readings = 0;
};

CadenceRun runAtCadence(const QString& path, bool record, int runSeconds, int everyMs, int commitMs)
{
    std::unique_ptr<store::Recorder> recorder;
    std::atomic<std::int64_t> clock{kStart};
    if (record) {
        store::RecorderOptions options;
        options.commitEvery = std::chrono::milliseconds(commitMs);
        options.wallClock = [&clock] { return clock.load(); };
        recorder = openRecorder(path, options);
    }
    Vane vane;
    CadenceRun run;
    const auto every = std::chrono::milliseconds(everyMs);
    auto next = Clock::now();
    const auto end = next + std::chrono::seconds(runSeconds);
    const double cpuBefore = processCpuSeconds();
    const auto threadsBefore = threadsCpuNs();
    const std::string mainTid = std::to_string(gettid());
    while (next < end) {
        next += every;
        std::this_thread::sleep_until(next);
        clock += 50;
        const readings::Reading r = vane.next(clock, 1);
        if (recorder) {
            recorder->append(r);
            if (run.readings % 20 == 0) {
                recorder->deliver();
            }
        }
        ++run.readings;
    }
    // Taken before the wait for the last commit, whose polling would count:
    // the commits of all but the last second are in.
    run.cpu = processCpuSeconds() - cpuBefore;
    for (const auto& [tid, ns] : threadsCpuNs()) {
        const auto before = threadsBefore.find(tid);
        const double spent =
            static_cast<double>(ns - (before == threadsBefore.end() ? 0 : before->second)) / 1e9;
        (tid == mainTid ? run.mainCpu : run.otherCpu) += spent;
    }
    if (recorder) {
        waitForCommitted(*recorder, static_cast<std::uint64_t>(run.readings));
    }
    return run;
}

// Readings as fast as they can be taken, one every `stepMs` of made-up time.
void recordQuickly(const QString& path, std::int64_t from, std::int64_t to, std::int64_t stepMs,
                   int stations)
{
    std::atomic<std::int64_t> clock{from};
    store::RecorderOptions options;
    options.commitEvery = std::chrono::milliseconds(20);
    options.wallClock = [&clock] { return clock.load(); };
    auto recorder = openRecorder(path, options);
    Vane vane;
    std::uint64_t appended = 0;
    for (std::int64_t t = from; t < to; t += stepMs) {
        clock = t;
        for (int s = 1; s <= stations; ++s) {
            recorder->append(vane.next(t, static_cast<std::uint8_t>(s)));
            ++appended;
        }
        if (appended % 100'000 == 0) {
            waitForCommitted(*recorder, appended - 50'000);
        }
    }
    waitForCommitted(*recorder, appended);
}

double fileMb(const QString& path)
{
    return static_cast<double>(QFileInfo(path).size()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runSeconds = 30;
    QString folder;
    bool cadenceOnly = false;
    int batches = 0;
    int everyMs = 50;
    int commitMs = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            runSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--folder") == 0 && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--cadence-only") == 0) {
            cadenceOnly = true;
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc) {
            everyMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--commit") == 0 && i + 1 < argc) {
            commitMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--batches") == 0 && i + 1 < argc) {
            batches = std::atoi(argv[++i]);
        }
    }
    QTemporaryDir scratch;
    const QDir dir(folder.isEmpty() ? scratch.path() : folder);
    const auto pathOf = [&dir](const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1String(suffix));
        }
        return path;
    };

    if (batches > 0) {
        std::atomic<std::int64_t> clock{kStart};
        store::RecorderOptions options;
        options.commitEvery = std::chrono::milliseconds(0);
        options.wallClock = [&clock] { return clock.load(); };
        auto recorder = openRecorder(pathOf("batches.sqlite"), options);
        Vane vane;
        std::uint64_t appended = 0;
        for (int b = 0; b < batches; ++b) {
            for (int i = 0; i < 20; ++i) {
                clock += 50;
                recorder->append(vane.next(clock, 1));
            }
            appended += 20;
            waitForCommitted(*recorder, appended);
        }
        std::printf("readings=%llu\n", static_cast<unsigned long long>(appended));
        return 0;
    }

    const CadenceRun bare =
        runAtCadence(pathOf("cadence.sqlite"), false, runSeconds, everyMs, commitMs);
    const CadenceRun recorded =
        runAtCadence(pathOf("cadence.sqlite"), true, runSeconds, everyMs, commitMs);
    const auto perReading = [](double s, long n) { return s / static_cast<double>(n) * 1e6; };
    const double recordUs =
        perReading(recorded.cpu, recorded.readings) - perReading(bare.cpu, bare.readings);
    const double recorderThreadUs = perReading(recorded.otherCpu, recorded.readings);
    const double pollThreadUs =
        perReading(recorded.mainCpu, recorded.readings) - perReading(bare.mainCpu, bare.readings);
    if (cadenceOnly) {
        std::printf("record_cpu_us=%.2f recorder_thread_us=%.2f poll_thread_us=%.2f\n", recordUs,
                    recorderThreadUs, pollThreadUs);
        return 0;
    }

    const QString day = pathOf("day.sqlite");
    recordQuickly(day, kStart, kStart + 24 * 3600'000LL, 50, 1);
    const double dayMb = fileMb(day);

    // 30 days of three stations at a reading a minute make the means; the
    // last 10 minutes at 50 ms are the open interval a recorder would have.
    const QString month = pathOf("month.sqlite");
    const std::int64_t monthEnd = kStart + 30 * 24 * 3600'000LL;
    recordQuickly(month, kStart, monthEnd - 600'000, 60'000, 3);
    recordQuickly(month, monthEnd - 600'000, monthEnd, 50, 3);
    std::vector<double> meansMs;
    std::size_t meansRows = 0;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        std::string error;
        auto archive = store::Archive::open(month.toStdString(), error);
        const auto means =
            archive->means(std::uint8_t(2), {monthEnd - 30 * 24 * 3600'000LL, monthEnd}, monthEnd);
        meansMs.push_back(seconds(Clock::now() - start) * 1000);
        meansRows = means.size();
    }
    std::sort(meansMs.begin(), meansMs.end());

    const QString week = pathOf("week.sqlite");
    const std::int64_t weekEnd = kStart + 7 * 24 * 3600'000LL;
    recordQuickly(week, kStart, weekEnd, 1000, 1);
    double exportSeconds[2] = {0, 0};
    double exportMb = 0;
    for (int json = 0; json < 2; ++json) {
        const QString out = pathOf(json ? "week.jsonl" : "week.csv");
        const auto start = Clock::now();
        std::string error;
        auto archive = store::Archive::open(week.toStdString(), error);
        QFile file(out);
        file.open(QIODevice::WriteOnly);
        const auto result = archive->exportReadings(
            std::nullopt, {kStart, weekEnd},
            json ? store::ExportFormat::JsonLines : store::ExportFormat::Csv,
            [&file](std::string_view piece) {
                return file.write(piece.data(), static_cast<qint64>(piece.size())) ==
                       static_cast<qint64>(piece.size());
            });
        file.close();
        exportSeconds[json] = seconds(Clock::now() - start);
        if (!result.ok || result.rows != 604'800) {
            std::fprintf(stderr, "wx-bench-store: export gave %llu rows: %s\n",
                         static_cast<unsigned long long>(result.rows), result.error.c_str());
            return 1;
        }
        if (!json) {
            exportMb = fileMb(out);
        }
    }

    std::printf("record_cpu_us=%.2f recorder_thread_us=%.2f poll_thread_us=%.2f day_mb=%.1f "
                "bytes_per_reading=%.1f means_30d_ms=%.1f means_30d_rows=%zu export_week_s=%.2f "
                "export_week_json_s=%.2f export_week_mb=%.1f\n",
                recordUs, recorderThreadUs, pollThreadUs, dayMb, dayMb * 1e6 / 1'728'000.0,
                meansMs[2], meansRows, exportSeconds[0], exportSeconds[1], exportMb);
    return 0;
}

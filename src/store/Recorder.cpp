#include "store/Recorder.h"

#include "store/Connection.h"
#include "store/Retention.h"
#include "store/Schema.h"
#include "store/SqlReason.h"
#include "store/Unsummarised.h"
#include "store/UtcTime.h"
#include "store/WritableProbe.h"
#include "util/SystemReason.h"

#include <QLockFile>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace store {

namespace {

std::int64_t systemWallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString textOf(std::int64_t epochMs)
{
    char text[kUtcTextSize];
    writeUtcText(epochMs, text);
    return QString::fromLatin1(text, static_cast<qsizetype>(kUtcTextSize));
}

QVariant optionalValue(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Qt SQL spends some thousands of instructions on each value it binds, as
// much as SQLite spends on inserting a row: a row goes in as two values, its
// time and one integer that packs the station, the register and the second
// register (plus one, 0 when there is none), which the statement takes apart.
// The direction and the status follow from the register in the statement
// itself. Statements of 16 rows cost far less than 16 of one.
constexpr std::array<int, 3> kChunkRows = {16, 4, 1};
constexpr int kValuesPerRow = 2;

qlonglong packed(const readings::Reading& r)
{
    const qlonglong second = r.second ? *r.second + 1LL : 0LL;
    return r.station | (qlonglong{r.raw} << 8) | (second << 24);
}

QString insertSql(int rows, const char* verb)
{
    QString sql =
        QStringLiteral("%1 INTO readings (time, station, raw, direction, status, raw2) "
                       "SELECT t, p & 255, r, CASE WHEN r <= 3599 THEN r / 10.0 END, r > 3599, "
                       "nullif(p >> 24, 0) - 1 FROM (SELECT column1 AS t, column2 AS p, "
                       "(column2 >> 8) & 65535 AS r FROM (VALUES ")
            .arg(QLatin1String(verb));
    for (int i = 0; i < rows; ++i) {
        sql += i == 0 ? QStringLiteral("(?,?)") : QStringLiteral(",(?,?)");
    }
    return sql + QStringLiteral("))");
}

// Beats with nothing to commit before the thread rests.
constexpr int kIdleTicksBeforeRest = 3;

} // namespace

// The recorder's thread and what it shares with the caller's: the queue of
// readings and means not yet committed, and how recording stands.
class Recorder::Writer
{
public:
    Writer(std::string path, const RecorderOptions& options)
        : m_path(std::move(path)), m_options(options), m_keepMs(options.keepMs),
          m_keepBytes(options.keepBytes)
    {
    }

    ~Writer() { stop(); }

    // Starts the thread and waits until the file is ready, handing back its
    // readings not yet summed up.
    bool start(Unsummarised& resumed, std::string& error)
    {
        std::promise<std::string> ready;
        auto opened = ready.get_future();
        m_thread = std::thread(
            [this, promise = std::move(ready), &resumed]() mutable { run(promise, resumed); });
        error = opened.get();
        if (!error.empty()) {
            m_thread.join();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The caller's side: cheap, and a wake for the thread only when the
    // queue was empty.
    bool queue(const readings::Reading& reading)
    {
        std::unique_lock lock(m_mutex);
        if (m_failed) {
            ++m_counts.dropped;
            return false;
        }
        m_readings.push_back(reading);
        ++m_counts.appended;
        wakeIfResting(lock);
        return true;
    }

    void queue(const std::vector<TenMinuteMean>& means)
    {
        std::unique_lock lock(m_mutex);
        if (m_failed || means.empty()) {
            return;
        }
        m_means.insert(m_means.end(), means.begin(), means.end());
        wakeIfResting(lock);
    }

    // The reason recording stopped, once; empty while it goes on.
    std::optional<std::string> takeFailure()
    {
        std::lock_guard lock(m_mutex);
        if (!m_failed || m_failureTaken) {
            return std::nullopt;
        }
        m_failureTaken = true;
        return m_failure;
    }

    bool failed() const
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

    Counts counts() const
    {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }

    void setWake(std::function<void()> wake)
    {
        std::lock_guard lock(m_mutex);
        m_wake = std::move(wake);
    }

    void setRetention(std::int64_t keepMs, std::int64_t keepBytes)
    {
        std::lock_guard lock(m_mutex);
        m_keepMs = keepMs;
        m_keepBytes = keepBytes;
        m_pruneDue = true;
    }

private:
    std::int64_t now() const
    {
        return m_options.wallClock ? m_options.wallClock() : systemWallMs();
    }

    // The thread's statements, prepared once; they go before their
    // connection does.
    struct Statements
    {
        explicit Statements(QSqlDatabase& db)
            : begin(db), commit(db),
              rollback(db), insert{QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)}, insertOrIgnore(db),
              insertMean(db)
        {
        }
        // Qt's own transaction calls keep no SQLite result code: a full
        // disk must be told from a busy file.
        QSqlQuery begin;
        QSqlQuery commit;
        QSqlQuery rollback;
        std::array<QSqlQuery, kChunkRows.size()> insert;
        QSqlQuery insertOrIgnore;
        QSqlQuery insertMean;
    };

    void run(std::promise<std::string>& ready, Unsummarised& resumed)
    {
        Connection connection(m_path, Connection::Access::ReadWrite);
        std::string error = connection.error();
        if (error.empty()) {
            error = prepareForRecording(connection.db());
        }
        if (error.empty()) {
            resumed = readUnsummarised(connection.db(), error);
        }
        std::optional<Statements> statements;
        if (error.empty()) {
            statements.emplace(connection.db());
            error = prepare(*statements);
        }
        if (error.empty() && !resumed.readings.empty()) {
            m_newestMs = resumed.readings.back().wallMs;
        }
        ready.set_value(error);
        if (!error.empty()) {
            return;
        }
        Pruner pruner(connection.db());
        Statements& s = *statements;
        auto lastPrune = std::chrono::steady_clock::now();
        std::vector<readings::Reading> readings;
        std::vector<TenMinuteMean> means;
        int idleTicks = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // A commit on a steady beat while readings come, with nothing for
            // the poll to do but queue: a thread woken at each reading would
            // cost more than the commits. Idle, the thread rests until a
            // reading wakes it, then waits a beat before its commit.
            if (idleTicks >= kIdleTicksBeforeRest) {
                m_resting = true;
                m_changed.wait(
                    lock, [this] { return m_stopping || !m_readings.empty() || !m_means.empty(); });
                m_resting = false;
                idleTicks = 0;
            }
            m_changed.wait_for(lock, m_options.commitEvery, [this] { return m_stopping; });
            const bool stopping = m_stopping;
            idleTicks = m_readings.empty() && m_means.empty() ? idleTicks + 1 : 0;
            readings.swap(m_readings);
            means.swap(m_means);
            lock.unlock();

            std::string failure;
            if (!readings.empty() || !means.empty()) {
                failure = write(s, readings, means);
            }
            lock.lock();
            if (!failure.empty()) {
                fail(lock, failure, readings.size());
                return;
            }
            m_counts.committed += readings.size();
            readings.clear();
            means.clear();
            if (stopping) {
                return;
            }
            const auto nowSteady = std::chrono::steady_clock::now();
            if (m_pruneDue || nowSteady - lastPrune >= m_options.pruneEvery) {
                const Retention retention{m_keepMs, m_keepBytes};
                lock.unlock();
                const PruneResult pruned = pruner.step(retention, now());
                lock.lock();
                lastPrune = nowSteady;
                // A large backlog is worked off a little after every commit.
                m_pruneDue = pruned.more;
                if (!pruned.error.empty()) {
                    fail(lock, pruned.error, 0);
                    return;
                }
            }
        }
    }

    // Called with the lock held; a resting thread is woken, one on its beat
    // is not.
    void wakeIfResting(std::unique_lock<std::mutex>& lock)
    {
        if (m_resting) {
            m_resting = false;
            lock.unlock();
            m_changed.notify_one();
        }
    }

    void fail(std::unique_lock<std::mutex>& lock, const std::string& reason, std::size_t lost)
    {
        m_failed = true;
        m_failure = reason;
        m_counts.dropped += lost + m_readings.size();
        m_readings.clear();
        m_means.clear();
        const auto wake = m_wake;
        lock.unlock();
        if (wake) {
            wake();
        }
    }

    static std::string prepare(Statements& s)
    {
        const std::pair<QSqlQuery*, const char*> transaction[] = {
            {&s.begin, "BEGIN"}, {&s.commit, "COMMIT"}, {&s.rollback, "ROLLBACK"}};
        for (const auto& [query, sql] : transaction) {
            if (!query->prepare(QString::fromLatin1(sql))) {
                return sqliteReason(query->lastError());
            }
        }
        for (std::size_t i = 0; i < kChunkRows.size(); ++i) {
            if (!s.insert[i].prepare(insertSql(kChunkRows[i], "INSERT"))) {
                return sqliteReason(s.insert[i].lastError());
            }
        }
        if (!s.insertOrIgnore.prepare(insertSql(1, "INSERT OR IGNORE"))) {
            return sqliteReason(s.insertOrIgnore.lastError());
        }
        // A mean written again (an interval summed up anew at a restart)
        // replaces the one before.
        if (!s.insertMean.prepare(QStringLiteral(
                "INSERT OR REPLACE INTO means_10min (start, station, count, mean, sigma, "
                "resultant, arc_from, arc_to, out_of_range) VALUES (?,?,?,?,?,?,?,?,?)"))) {
            return sqliteReason(s.insertMean.lastError());
        }
        return {};
    }

    static void bindReading(QSqlQuery& query, int row, const readings::Reading& r)
    {
        query.bindValue(row * kValuesPerRow, textOf(r.wallMs));
        query.bindValue(row * kValuesPerRow + 1, packed(r));
    }

    // Inserts readings whose times are known to be new: later than any in
    // the file.
    static std::string insertNew(Statements& s, std::span<const readings::Reading> run)
    {
        std::size_t done = 0;
        for (std::size_t size = 0; size < kChunkRows.size(); ++size) {
            const auto rows = static_cast<std::size_t>(kChunkRows[size]);
            while (run.size() - done >= rows) {
                QSqlQuery& query = s.insert[size];
                for (std::size_t row = 0; row < rows; ++row) {
                    bindReading(query, static_cast<int>(row), run[done + row]);
                }
                if (!query.exec()) {
                    return sqliteReason(query.lastError());
                }
                done += rows;
            }
        }
        return {};
    }

    // A reading stamped no later than one already in the file (the clock
    // was set back): if its station has a reading of that very millisecond,
    // it goes in a millisecond later.
    static std::string insertOld(Statements& s, readings::Reading r)
    {
        for (int attempt = 0; attempt < 1000; ++attempt, ++r.wallMs) {
            bindReading(s.insertOrIgnore, 0, r);
            if (!s.insertOrIgnore.exec()) {
                return sqliteReason(s.insertOrIgnore.lastError());
            }
            if (s.insertOrIgnore.numRowsAffected() > 0) {
                return {};
            }
        }
        return {};
    }

    static std::string insertMeans(Statements& s, const std::vector<TenMinuteMean>& means)
    {
        for (const TenMinuteMean& m : means) {
            QSqlQuery& q = s.insertMean;
            q.bindValue(0, textOf(m.startMs));
            q.bindValue(1, static_cast<int>(m.station));
            q.bindValue(2, static_cast<qlonglong>(m.count));
            q.bindValue(3, optionalValue(m.mean));
            q.bindValue(4, optionalValue(m.sigma));
            q.bindValue(5, optionalValue(m.resultant));
            q.bindValue(6, m.arc ? QVariant(m.arc->from) : QVariant());
            q.bindValue(7, m.arc ? QVariant(m.arc->to) : QVariant());
            q.bindValue(8, static_cast<qlonglong>(m.outOfRange));
            if (!q.exec()) {
                return sqliteReason(q.lastError());
            }
        }
        return {};
    }

    std::string write(Statements& s, const std::vector<readings::Reading>& readings,
                      const std::vector<TenMinuteMean>& means)
    {
        if (!s.begin.exec()) {
            return sqliteReason(s.begin.lastError());
        }
        std::string error;
        std::size_t runStart = 0;
        std::int64_t newest = m_newestMs;
        for (std::size_t i = 0; i < readings.size() && error.empty(); ++i) {
            if (readings[i].wallMs > newest) {
                newest = readings[i].wallMs;
                continue;
            }
            error = insertNew(s, std::span(readings).subspan(runStart, i - runStart));
            if (error.empty()) {
                error = insertOld(s, readings[i]);
            }
            runStart = i + 1;
        }
        if (error.empty()) {
            error = insertNew(s, std::span(readings).subspan(runStart));
        }
        if (error.empty()) {
            error = insertMeans(s, means);
        }
        if (error.empty() && !s.commit.exec()) {
            error = sqliteReason(s.commit.lastError());
        }
        if (!error.empty()) {
            s.rollback.exec();
            return error;
        }
        m_newestMs = newest;
        return {};
    }

    const std::string m_path;
    const RecorderOptions m_options;
    std::thread m_thread;

    // The thread's own: the newest time in the file.
    std::int64_t m_newestMs = std::numeric_limits<std::int64_t>::min();

    // Shared, under the mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<readings::Reading> m_readings;
    std::vector<TenMinuteMean> m_means;
    bool m_resting = false;
    bool m_stopping = false;
    bool m_failed = false;
    bool m_failureTaken = false;
    std::string m_failure;
    Counts m_counts;
    std::function<void()> m_wake;
    std::int64_t m_keepMs;
    std::int64_t m_keepBytes;
    bool m_pruneDue = true;
};

Recorder::Recorder(std::string path, RecorderOptions options)
    : m_path(std::move(path)), m_options(std::move(options))
{
}

std::unique_ptr<Recorder> Recorder::open(const std::string& path, RecorderOptions options,
                                         std::string& error)
{
    error.clear();
    std::unique_ptr<Recorder> recorder(new Recorder(path, std::move(options)));
    const std::string prefix = "无法记录到 " + path + "：";
    // The folder is made when it is missing, as a path like "记录/readings.sqlite"
    // beside the program expects.
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    std::error_code made;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, made);
    }
    if (made) {
        error = prefix + "无法建立文件夹（" +
                util::systemReason(made.default_error_condition().value()) + "）";
        return nullptr;
    }
    if (const auto reason = cannotWrite(path)) {
        error = prefix + *reason;
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(QString::fromStdString(path) + QStringLiteral("-lock"));
    // A lock left by a killed recorder is taken over: its process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host;
        QString app;
        lock->getLockInfo(&pid, &host, &app);
        error = prefix + (lock->error() == QLockFile::LockFailedError
                              ? "文件正由另一个程序记录（进程 " + std::to_string(pid) + "）"
                              : std::string("无法建立锁文件"));
        return nullptr;
    }
    recorder->m_writer = std::make_unique<Writer>(path, recorder->m_options);
    Unsummarised resumed;
    if (!recorder->m_writer->start(resumed, error)) {
        error = prefix + error;
        return nullptr;
    }
    recorder->m_lock = std::move(lock);
    if (resumed.summarisedUpTo) {
        recorder->m_means.closedUpTo(*resumed.summarisedUpTo);
    }
    // What closes here is written, and handed to the mean handler, at the
    // first append() or deliver().
    for (const readings::Reading& reading : resumed.readings) {
        recorder->m_means.add(reading, recorder->m_closed);
    }
    recorder->m_means.closeEndedBy(recorder->now() - recorder->m_options.closeGraceMs,
                                   recorder->m_closed);
    return recorder;
}

Recorder::~Recorder()
{
    if (m_writer) {
        m_means.closeEndedBy(now(), m_closed);
        m_writer->queue(m_closed);
        m_writer->stop();
    }
}

const std::string& Recorder::path() const
{
    return m_path;
}

std::int64_t Recorder::now() const
{
    return m_options.wallClock ? m_options.wallClock() : systemWallMs();
}

void Recorder::append(const readings::Reading& reading)
{
    if (!m_writer->queue(reading)) {
        return;
    }
    m_means.add(reading, m_closed);
    if (!m_closed.empty()) {
        hand(m_closed);
    }
}

void Recorder::hand(std::vector<TenMinuteMean>& closed)
{
    m_writer->queue(closed);
    if (m_onMean) {
        for (const TenMinuteMean& mean : closed) {
            m_onMean(mean);
        }
    }
    closed.clear();
}

void Recorder::deliver()
{
    if (!m_writer->failed()) {
        m_means.closeEndedBy(now() - m_options.closeGraceMs, m_closed);
        if (!m_closed.empty()) {
            hand(m_closed);
        }
        return;
    }
    if (const auto failure = m_writer->takeFailure(); failure && m_onStopped) {
        m_onStopped("记录已停止（" + m_path + "）：" + *failure + "。文件中已有的记录保持完好。");
    }
}

void Recorder::setMeanHandler(std::function<void(const TenMinuteMean&)> handler)
{
    m_onMean = std::move(handler);
}

void Recorder::setStoppedHandler(std::function<void(const std::string&)> handler)
{
    m_onStopped = std::move(handler);
}

void Recorder::setWake(std::function<void()> wake)
{
    m_writer->setWake(std::move(wake));
}

bool Recorder::recording() const
{
    return !m_writer->failed();
}

Recorder::Counts Recorder::counts() const
{
    return m_writer->counts();
}

std::vector<TenMinuteMean> Recorder::openMeans() const
{
    return m_means.open();
}

void Recorder::setRetention(std::int64_t keepMs, std::int64_t keepBytes)
{
    m_writer->setRetention(keepMs, keepBytes);
}

} // namespace store

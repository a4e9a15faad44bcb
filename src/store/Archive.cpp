/*
 * Answers queries on a records file and streams exports of it to a sink. Each query clears m_error
 * when it starts and leaves its reason there on failure, so the reason must be read before the
 * next query. Means come from two sources: rows already in means_10min, then intervals summed up
 * here from readings no written mean covers. Both exports format rows into Pieces, which passes
 * them on in blocks and turns a refusal by a callback into an error text.
 */
#include "store/Archive.h"

#include "store/Connection.h"
#include "store/ReadingRows.h"
#include "store/RecordText.h"
#include "store/Schema.h"
#include "store/SqlReason.h"
#include "store/TenMinuteMeans.h"
#include "store/Unsummarised.h"
#include "store/UtcTime.h"
#include "util/Csv.h"
#include "util/SystemReason.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cerrno>

namespace store {

namespace {

QString textOf(std::int64_t epochMs)
{
    return QString::fromStdString(utcText(epochMs));
}

std::optional<double> optionalDouble(const QSqlQuery& query, int column)
{
    return query.isNull(column) ? std::nullopt
                                : std::optional<double>(query.value(column).toDouble());
}

// Pieces of about this size go to the sink.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::uint64_t kProgressRows = 10'000;

// Gathers an export's text and hands it on a piece at a time.
class Pieces
{
public:
    Pieces(const ExportSink& sink, const ExportProgress& progress)
        : m_sink(sink), m_progress(progress)
    {
        m_text.reserve(kPieceBytes + 4096);
    }

    std::string& text() { return m_text; }

    // After each row: false when the sink failed or the export was
    // cancelled, with the reason in `error`.
    bool rowDone(std::string& error)
    {
        ++m_rows;
        if (m_text.size() >= kPieceBytes && !flush(error)) {
            return false;
        }
        // An empty callback is skipped. Otherwise it runs at rows 10,000, 20,000 and so on, so an
        // export of 9,999 rows finishes without calling it and cannot be cancelled.
        if (m_progress && m_rows % kProgressRows == 0 && !m_progress(m_rows)) {
            error = "导出已取消";
            return false;
        }
        return true;
    }

    // Sends what is buffered; an empty buffer is a success without a call to the sink. rowDone()
    // calls this once a piece is full, the exports once more at the end for the remainder.
    bool flush(std::string& error)
    {
        if (!m_text.empty() && !m_sink(m_text)) {
            error = "无法写出导出的数据";
            return false;
        }
        m_text.clear();
        return true;
    }

    std::uint64_t rows() const { return m_rows; }

private:
    // References, not copies: the sink and the progress callback must outlive this object.
    const ExportSink& m_sink;
    const ExportProgress& m_progress;
    std::string m_text;
    std::uint64_t m_rows = 0;
};

} // namespace

Archive::Archive(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

// Defined here, where Connection is a complete type: the header only declares it, and unique_ptr
// needs the whole type to delete it.
Archive::~Archive() = default;

std::unique_ptr<Archive> Archive::open(const std::string& path, std::string& error)
{
    error.clear();
    // Checked first so that a missing file is reported with the system's own reason instead of
    // SQLite's.
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        error = "无法读取记录文件 " + path + "：" + util::systemReason(ENOENT);
        return nullptr;
    }
    auto connection = std::make_unique<Connection>(path, Connection::Access::ReadOnly);
    error = connection->error();
    if (error.empty()) {
        error = checkForReading(connection->db());
    }
    if (!error.empty()) {
        error = "无法读取记录文件 " + path + "：" + error;
        return nullptr;
    }
    return std::unique_ptr<Archive>(new Archive(std::move(connection)));
}

std::vector<std::uint8_t> Archive::stations()
{
    m_error.clear();
    std::vector<std::uint8_t> out;
    QSqlDatabase& db = m_connection->db();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The readings since the newest mean are few (one open interval); older
    // ones all have means.
    if (!query.exec(QStringLiteral(
            "SELECT station FROM means_10min GROUP BY station UNION SELECT station FROM "
            "readings WHERE time >= coalesce((SELECT max(start) FROM means_10min), '') "
            "ORDER BY 1"))) {
        m_error = sqliteReason(query.lastError());
        return out;
    }
    while (query.next()) {
        out.push_back(static_cast<std::uint8_t>(query.value(0).toInt()));
    }
    return out;
}

std::optional<Span> Archive::readingsSpan()
{
    m_error.clear();
    QSqlDatabase& db = m_connection->db();
    std::optional<std::int64_t> ends[2];
    // Two statements, because SQLite can take a lone min() or max() from the end of a suitable
    // index but scans when one SELECT asks for both.
    const char* sql[2] = {"SELECT min(time) FROM readings", "SELECT max(time) FROM readings"};
    for (int i = 0; i < 2; ++i) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(QString::fromLatin1(sql[i]))) {
            m_error = sqliteReason(query.lastError());
            return std::nullopt;
        }
        // An aggregate over an empty table still returns one row, holding NULL, so next() alone
        // does not show that there are readings.
        if (query.next() && !query.isNull(0)) {
            ends[i] = parseUtcText(query.value(0).toString().toStdString());
        }
    }
    if (!ends[0] || !ends[1]) {
        return std::nullopt;
    }
    return Span{*ends[0], *ends[1]};
}

std::vector<TenMinuteMean> Archive::means(std::optional<std::uint8_t> station, const Span& span,
                                          std::int64_t nowMs)
{
    m_error.clear();
    std::vector<TenMinuteMean> out;
    QSqlDatabase& db = m_connection->db();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT start, station, count, mean, sigma, resultant, arc_from, arc_to, "
                       "out_of_range "
                       "FROM means_10min WHERE start >= ? AND start < ? %1 ORDER BY start, station")
            .arg(station ? QStringLiteral("AND station = ?") : QString()));
    // The comparison is on text, so it relies on the records' time form sorting in time order.
    query.addBindValue(textOf(span.fromMs));
    query.addBindValue(textOf(span.toMs));
    // Bound only when the SQL above was given its third placeholder; the two conditions must stay
    // the same.
    if (station) {
        query.addBindValue(static_cast<int>(*station));
    }
    if (!query.exec()) {
        m_error = sqliteReason(query.lastError());
        return out;
    }
    while (query.next()) {
        const auto start = parseUtcText(query.value(0).toString().toStdString());
        if (!start) {
            continue;
        }
        TenMinuteMean m;
        m.startMs = *start;
        m.station = static_cast<std::uint8_t>(query.value(1).toInt());
        m.count = static_cast<std::size_t>(query.value(2).toLongLong());
        m.mean = optionalDouble(query, 3);
        m.sigma = optionalDouble(query, 4);
        m.resultant = optionalDouble(query, 5);
        const auto from = optionalDouble(query, 6);
        const auto to = optionalDouble(query, 7);
        if (from && to) {
            // The table holds only the arc's ends, so the width is worked out again. From 350 to
            // 10 the difference is -340, which normalized() brings back into one turn.
            m.arc = readings::Arc{*from, *to, readings::normalized(*to - *from)};
        }
        m.outOfRange = static_cast<std::size_t>(query.value(8).toLongLong());
        out.push_back(m);
    }
    // Ends this SELECT before readUnsummarised() uses the same connection.
    query.finish();

    // Intervals that are over but were never written come after every one
    // that was.
    Unsummarised tail = readUnsummarised(db, m_error);
    if (!m_error.empty()) {
        return out;
    }
    TenMinuteMeans sums;
    if (tail.summarisedUpTo) {
        sums.closedUpTo(*tail.summarisedUpTo);
    }
    std::vector<TenMinuteMean> closed;
    for (const readings::Reading& reading : tail.readings) {
        sums.add(reading, closed);
    }
    // add() hands over intervals as later readings close them; this closes those still open that
    // have ended by nowMs.
    sums.closeEndedBy(nowMs, closed);
    for (const TenMinuteMean& m : closed) {
        // The tail was read without regard to station or span, so the conditions of the SQL are
        // applied again here, start included and end excluded.
        if (m.startMs >= span.fromMs && m.startMs < span.toMs &&
            (!station || m.station == *station)) {
            out.push_back(m);
        }
    }
    return out;
}

bool Archive::forEachReading(std::optional<std::uint8_t> station, const Span& span,
                             const std::function<bool(const readings::Reading&)>& visit)
{
    m_error.clear();
    QSqlQuery query(m_connection->db());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM readings WHERE time >= ? AND time < ? %2 "
                                 "ORDER BY time")
                      .arg(QLatin1String(kReadingColumns),
                           station ? QStringLiteral("AND station = ?") : QString()));
    query.addBindValue(textOf(span.fromMs));
    query.addBindValue(textOf(span.toMs));
    if (station) {
        query.addBindValue(static_cast<int>(*station));
    }
    if (!query.exec()) {
        m_error = sqliteReason(query.lastError());
        return false;
    }
    while (query.next()) {
        // A row whose time does not parse is passed over. A visitor that stops the walk is no
        // failure: the method still returns true, so the caller must note for itself why it
        // stopped.
        if (const auto reading = readingOf(query); reading && !visit(*reading)) {
            break;
        }
    }
    return true;
}

// The result of forEachReading() is not passed on: after a failed query the vector is empty, and
// only error() tells that from a span without readings.
std::vector<readings::Reading> Archive::readings(std::optional<std::uint8_t> station,
                                                 const Span& span)
{
    std::vector<readings::Reading> out;
    forEachReading(station, span, [&out](const readings::Reading& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

ExportResult Archive::exportReadings(std::optional<std::uint8_t> station, const Span& span,
                                     ExportFormat format, const ExportSink& sink,
                                     const ExportProgress& progress)
{
    ExportResult result;
    Pieces pieces(sink, progress);
    // Rows are appended straight to the buffer; the reference stays good across pieces because
    // flush() empties the string in place.
    std::string& text = pieces.text();
    if (format == ExportFormat::Csv) {
        text += util::kUtf8Bom;
        appendReadingsCsvHeader(text);
    }
    std::string error;
    const bool queried = forEachReading(station, span, [&](const readings::Reading& r) {
        char time[kUtcTextSize];
        writeUtcText(r.wallMs, time);
        const std::string_view timeText(time, kUtcTextSize);
        if (format == ExportFormat::Csv) {
            appendReadingCsv(text, timeText, r);
        } else {
            appendReadingJson(text, timeText, r);
            text += '\n';
        }
        return pieces.rowDone(error);
    });
    // A failed query reports m_error. A failed sink or a cancellation has already filled `error`,
    // so the buffered remainder is not sent; otherwise flush() sends the last piece.
    if (!queried) {
        result.error = m_error;
    } else if (error.empty() && !pieces.flush(error)) {
        result.error = error;
    } else {
        result.error = error;
    }
    // Counts the rows formatted, including the one at which an export stopped, so after a failure
    // it can exceed what the sink took.
    result.rows = pieces.rows();
    result.ok = result.error.empty();
    return result;
}

ExportResult Archive::exportMeans(std::optional<std::uint8_t> station, const Span& span,
                                  std::int64_t nowMs, ExportFormat format, const ExportSink& sink,
                                  const ExportProgress& progress)
{
    ExportResult result;
    // The means are loaded whole before the first piece goes out, so a failed query leaves the
    // sink untouched, without even a header.
    const std::vector<TenMinuteMean> rows = means(station, span, nowMs);
    if (!m_error.empty()) {
        result.error = m_error;
        return result;
    }
    Pieces pieces(sink, progress);
    std::string& text = pieces.text();
    if (format == ExportFormat::Csv) {
        text += util::kUtf8Bom;
        appendMeansCsvHeader(text);
    }
    std::string error;
    for (const TenMinuteMean& m : rows) {
        char start[kUtcTextSize];
        writeUtcText(m.startMs, start);
        const std::string_view startText(start, kUtcTextSize);
        if (format == ExportFormat::Csv) {
            appendMeanCsv(text, startText, m);
        } else {
            appendMeanJson(text, startText, m);
            text += '\n';
        }
        if (!pieces.rowDone(error)) {
            break;
        }
    }
    // After a failure or a cancellation, what is still buffered is dropped.
    if (error.empty()) {
        pieces.flush(error);
    }
    result.error = error;
    result.rows = pieces.rows();
    result.ok = error.empty();
    return result;
}

} // namespace store

/*
 * Finds the readings that still have to be summed up when a file is opened. readUnsummarised()
 * gets the newest summarised interval and the newest reading through newestTime(), takes the later
 * of two lower bounds from them, and reads the rows from there on. A failed query leaves its
 * reason in the error text and ends the work early.
 */
#include "store/Unsummarised.h"

#include "store/ReadingRows.h"
#include "store/SqlReason.h"
#include "store/TenMinuteMean.h"
#include "store/UtcTime.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace store {

namespace {

// A file whose means were lost all the same (removed by hand, say) is
// summed up again only this far back from its newest reading, so opening it
// stays quick.
constexpr std::int64_t kLongestRebuildMs = 6 * kIntervalMs;

std::optional<std::int64_t> newestTime(QSqlDatabase& db, const char* sql, std::string& error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QString::fromLatin1(sql))) {
        error = sqliteReason(query.lastError());
        return std::nullopt;
    }
    // max() over an empty table still returns one row, holding NULL. That is no error, so the
    // error text stays empty and tells the two cases apart.
    if (!query.next() || query.isNull(0)) {
        return std::nullopt;
    }
    return parseUtcText(query.value(0).toString().toStdString());
}

} // namespace

Unsummarised readUnsummarised(QSqlDatabase& db, std::string& error)
{
    Unsummarised out;
    error.clear();
    const auto newestMean = newestTime(db, "SELECT max(start) FROM means_10min", error);
    if (!error.empty()) {
        return out;
    }
    const auto newestReading = newestTime(db, "SELECT max(time) FROM readings", error);
    if (!error.empty() || !newestReading) {
        return out;
    }
    if (newestMean) {
        out.summarisedUpTo = *newestMean + kIntervalMs;
    }
    // With the newest reading at 09:18 the limit is 09:10 less an hour, 08:10. Means that end at
    // 09:10 start the read there; means that end at 07:10 leave it at 08:10.
    const std::int64_t from =
        std::max(out.summarisedUpTo.value_or(std::numeric_limits<std::int64_t>::min()),
                 intervalStart(*newestReading) - kLongestRebuildMs);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT %1 FROM readings WHERE time >= ? ORDER BY time")
                      .arg(QLatin1String(kReadingColumns)));
    // The bound is text in the stored form, so comparing text compares times.
    query.addBindValue(QString::fromStdString(utcText(from)));
    if (!query.exec()) {
        error = sqliteReason(query.lastError());
        return out;
    }
    while (query.next()) {
        // A row that gives no reading is passed over, and the rest are still read.
        if (const auto reading = readingOf(query)) {
            out.readings.push_back(*reading);
        }
    }
    return out;
}

} // namespace store

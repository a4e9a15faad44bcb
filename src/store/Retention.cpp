#include "store/Retention.h"

#include "store/SqlReason.h"
#include "store/UtcTime.h"

#include <QVariant>

#include <algorithm>
#include <chrono>
#include <utility>

namespace store {

namespace {

// A step is a few thousand rows, some milliseconds of work; a round of
// steps ends after about 50 ms and goes on after the next commit.
constexpr int kStepRows = 5000;
constexpr auto kRoundTime = std::chrono::milliseconds(50);

} // namespace

Pruner::Pruner(QSqlDatabase& db) : m_byAge(db), m_bySize(db), m_used(db)
{
    // The time of the row kStepRows on bounds each delete; without so many
    // rows the bound is the cut-off itself (or, by size, everything). Qt
    // renames placeholders, so none is numbered to be used twice.
    const std::pair<QSqlQuery*, const char*> statements[] = {
        {&m_byAge, "DELETE FROM readings WHERE time < min(?, coalesce((SELECT time FROM "
                   "readings ORDER BY time LIMIT 1 OFFSET ?), ?))"},
        {&m_bySize, "DELETE FROM readings WHERE time <= coalesce((SELECT time FROM readings "
                    "ORDER BY time LIMIT 1 OFFSET ?), '9')"},
        {&m_used, "SELECT (page_count - freelist_count) * page_size FROM pragma_page_count(), "
                  "pragma_freelist_count(), pragma_page_size()"},
    };
    for (const auto& [query, sql] : statements) {
        if (m_error.empty() && !query->prepare(QString::fromLatin1(sql))) {
            m_error = sqliteReason(query->lastError());
        }
    }
}

PruneResult Pruner::step(const Retention& retention, std::int64_t nowMs)
{
    PruneResult result;
    if (!m_error.empty()) {
        result.error = m_error;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + kRoundTime;
    const QString cutoff = QString::fromStdString(utcText(nowMs - retention.keepMs));
    for (;;) {
        result.more = false;
        m_byAge.bindValue(0, cutoff);
        m_byAge.bindValue(1, kStepRows - 1);
        m_byAge.bindValue(2, cutoff);
        if (!m_byAge.exec()) {
            result.error = sqliteReason(m_byAge.lastError());
            return result;
        }
        const int byAge = m_byAge.numRowsAffected();
        result.dropped += static_cast<std::uint64_t>(std::max(byAge, 0));
        result.more = byAge >= kStepRows;

        if (!m_used.exec() || !m_used.next()) {
            result.error = sqliteReason(m_used.lastError());
            return result;
        }
        const long long used = m_used.value(0).toLongLong();
        m_used.finish();
        if (used > retention.keepBytes) {
            m_bySize.bindValue(0, kStepRows - 1);
            if (!m_bySize.exec()) {
                result.error = sqliteReason(m_bySize.lastError());
                return result;
            }
            const int bySize = m_bySize.numRowsAffected();
            result.dropped += static_cast<std::uint64_t>(std::max(bySize, 0));
            result.more = result.more || bySize > 0;
        }
        if (!result.more || std::chrono::steady_clock::now() >= deadline) {
            return result;
        }
    }
}

} // namespace store

#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdint>
#include <string>

namespace store {

// How long readings are kept, and how large the file may grow: older
// readings, or the oldest while the pages in use exceed the size, are
// dropped. The 10-minute means are never dropped. SQLite reuses the pages
// freed, so the file grows to about the size and stays there.
struct Retention
{
    std::int64_t keepMs = 0;
    std::int64_t keepBytes = 0;
};

struct PruneResult
{
    std::uint64_t dropped = 0;
    bool more = false; // time ran out before all that is due was dropped
    std::string error; // why a delete failed, in the window's language
};

// Drops readings in small steps, each its own transaction, so that the
// recorder's thread commits new readings in between and a reader never
// waits long.
class Pruner
{
public:
    explicit Pruner(QSqlDatabase& db);
    PruneResult step(const Retention& retention, std::int64_t nowMs);

private:
    QSqlQuery m_byAge;
    QSqlQuery m_bySize;
    QSqlQuery m_used;
    std::string m_error;
};

} // namespace store

#pragma once

#include "readings/ReadingsLog.h"

#include <QSqlQuery>

#include <optional>

namespace store {

// The columns a query of readings selects, in the order readingOf() reads
// them.
inline constexpr const char* kReadingColumns = "time, station, raw, raw2";

// The reading of the query's current row; its monotonic time is its wall
// time. Empty for a row whose time is not in the records' form.
std::optional<readings::Reading> readingOf(const QSqlQuery& query);

} // namespace store

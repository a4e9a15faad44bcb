#pragma once

#include "readings/ReadingsLog.h"

#include <QSqlDatabase>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

// The readings of a file that no row of means_10min sums up yet: those of
// the interval that was open when its recorder stopped (or was killed), and
// of any interval a kill left unwritten after them. Read when a recorder
// resumes a file, and by readers who want the means of intervals that are
// over but were never written.
struct Unsummarised
{
    // The end of the newest interval means_10min holds; empty without one.
    std::optional<std::int64_t> summarisedUpTo;
    std::vector<readings::Reading> readings; // in time order
};

// Empty `error` when the file could be read.
Unsummarised readUnsummarised(QSqlDatabase& db, std::string& error);

} // namespace store

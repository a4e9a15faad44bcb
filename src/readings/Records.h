#pragma once

#include "readings/ReadingsLog.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace readings {

// A check of the sensor against a reference: the angle the vane was set to,
// the mean of the readings just before, and the signed shortest difference
// between them (-180 to +180; 359 read against 1 set is -2).
struct Mark
{
    std::int64_t wallMs = 0;
    double reference = 0;
    double mean = 0;
    double error = 0;
    std::size_t readings = 0; // how many readings the mean is of
};

// The mark for `reference` from the in-range readings of `log` taken at or
// after `sinceMonoMs`; empty when there are none or their mean is undefined.
std::optional<Mark> markAgainst(const ReadingsLog& log, std::int64_t sinceMonoMs, double reference,
                                std::int64_t wallMs);

// The largest absolute error of the marks; empty without marks.
std::optional<double> largestError(std::span<const Mark> marks);

// CSV files (RFC 4180, UTF-8 with a byte order mark, ISO-8601 local times
// with milliseconds, degrees with one decimal) with a header row.
// Readings: time, station, raw register, direction (empty when out of
// range), state, second register (empty when not read).
std::string readingsCsv(const ReadingsLog& log, std::uint64_t fromSeq, std::uint64_t toSeq);
// The same file in parts, for a long log written piece by piece: the byte
// order mark and the header, then the rows of [fromSeq, toSeq) that the log
// still holds (how many, returned).
std::string readingsCsvHeader();
std::size_t appendReadingsCsvRows(std::string& out, const ReadingsLog& log, std::uint64_t fromSeq,
                                  std::uint64_t toSeq);
std::string marksCsv(std::span<const Mark> marks);

// The texts of the state column.
inline constexpr std::string_view kInRangeText = "正常";
inline constexpr std::string_view kOutOfRangeText = "超出量程";

} // namespace readings

/*
 * Turns logged readings into checks against a reference direction, and both readings and checks
 * into CSV text. A mark averages the in-range readings from a given time to the end of the log and
 * keeps the signed difference from the reference. The readings export is a header plus a row
 * appender, which the one-call version simply runs in turn.
 */
#include "readings/Records.h"

#include "readings/CircularStats.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace readings {

using util::appendCsvRow;
using util::isoTime;
using util::kUtf8Bom;
using util::oneDecimal;

namespace {

// One decimal, and a small negative error that rounds to nothing written as
// 0.0 rather than -0.0.
std::string degreesText(double value)
{
    const std::string text = oneDecimal(value);
    // For example, -0.04 is formatted as -0.0 and becomes 0.0, while -0.1 keeps its sign.
    return text == "-0.0" ? std::string("0.0") : text;
}

} // namespace

std::optional<Mark> markAgainst(const ReadingsLog& log, std::int64_t sinceMonoMs, double reference,
                                std::int64_t wallMs)
{
    DirectionSums sums;
    // Times in the log never fall, so everything from the first match to the end is recent enough
    // and needs no further time check.
    for (std::uint64_t seq = log.firstAtOrAfter(sinceMonoMs); seq < log.endSeq(); ++seq) {
        const std::uint16_t raw = log.rawAt(seq);
        if (directionInRange(raw)) {
            sums.add(raw / 10.0);
        }
    }
    const auto mean = sums.mean();
    if (!mean) {
        return std::nullopt;
    }
    return Mark{wallMs, reference, *mean, signedDifference(*mean, reference),
                static_cast<std::size_t>(sums.count())};
}

std::optional<double> largestError(std::span<const Mark> marks)
{
    std::optional<double> largest;
    for (const Mark& m : marks) {
        // Signs are dropped before comparing: errors of 1.5 and -2.0 give 2.0.
        if (!largest || std::abs(m.error) > *largest) {
            largest = std::abs(m.error);
        }
    }
    return largest;
}

std::string readingsCsvHeader()
{
    std::string out(kUtf8Bom);
    // The column order must match the rows built in appendReadingsCsvRows.
    appendCsvRow(out, {"时间", "站号", "寄存器1", "风向(度)", "状态", "寄存器2"});
    return out;
}

std::size_t appendReadingsCsvRows(std::string& out, const ReadingsLog& log, std::uint64_t fromSeq,
                                  std::uint64_t toSeq)
{
    std::size_t rows = 0;
    // Both ends are cut to what the log holds: asked for 50 to 120 while it holds 100 to 199, this
    // writes 20 rows. The caller should therefore use the returned count, not the width of the
    // range.
    for (std::uint64_t seq = std::max(fromSeq, log.beginSeq()); seq < toSeq && seq < log.endSeq();
         ++seq) {
        const Reading r = log.at(seq);
        // An out-of-range reading keeps its row and raw value, with only the direction left empty.
        appendCsvRow(out, std::vector<std::string>{
                              isoTime(r.wallMs), std::to_string(r.station), std::to_string(r.raw),
                              r.inRange() ? oneDecimal(r.degrees()) : std::string(),
                              std::string(r.inRange() ? kInRangeText : kOutOfRangeText),
                              r.second ? std::to_string(*r.second) : std::string()});
        ++rows;
    }
    return rows;
}

std::string readingsCsv(const ReadingsLog& log, std::uint64_t fromSeq, std::uint64_t toSeq)
{
    std::string out = readingsCsvHeader();
    appendReadingsCsvRows(out, log, fromSeq, toSeq);
    return out;
}

std::string marksCsv(std::span<const Mark> marks)
{
    std::string out(kUtf8Bom);
    appendCsvRow(out, {"时间", "参考(度)", "读数均值(度)", "误差(度)", "读数个数"});
    for (const Mark& m : marks) {
        // The error can be negative, so the degrees go through degreesText; a reading's own
        // direction is unsigned and needs no such care.
        appendCsvRow(out, std::vector<std::string>{isoTime(m.wallMs), degreesText(m.reference),
                                                   degreesText(m.mean), degreesText(m.error),
                                                   std::to_string(m.readings)});
    }
    return out;
}

} // namespace readings

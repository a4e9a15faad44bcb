#pragma once

#include <cstdint>
#include <vector>

namespace readings {

// A line of the trend in plot units: x in columns (0 is the oldest column's
// centre), y in degrees from 0 to 360 inclusive.
struct Stroke
{
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// One pixel column of the trend: what the readings that fell into it did.
// Within a column the directions are followed on an unwrapped angle (each
// reading the shortest turn from the one before), so a column that crosses
// north has a low below 0 or a high of 360 or more; `first` is always in
// [0, 360).
struct TrendColumn
{
    std::int64_t bucket = -1; // absolute column number: monotonic time / column width
    int count = 0;
    double first = 0;
    double last = 0;
    double low = 0;
    double high = 0;
    // The line comes from the reading before, `joinBack` columns to the left,
    // at `joinFrom` on this column's unwrapped angle.
    bool joined = false;
    std::int64_t joinBack = 0;
    double joinFrom = 0;
};

// The trend of the newest `spanMs` of directions decimated to a fixed number
// of columns, each the span / columns wide, kept as readings come in: adding
// one costs the same however long the history, and drawing the trend costs
// what the columns cost, never more. The newest column is that of the newest
// reading.
class TrendColumns
{
public:
    // Readings further apart than this are not joined by a line: a gap in
    // the polling shows as a gap in the trend.
    static constexpr std::int64_t kJoinMs = 10'000;

    TrendColumns(std::int64_t spanMs, int columns);

    std::int64_t spanMs() const { return m_spanMs; }
    int columns() const { return m_columns; }
    double columnMs() const { return static_cast<double>(m_spanMs) / m_columns; }

    // An in-range direction in degrees at a monotonic time (never earlier
    // than the one before).
    void add(std::int64_t monoMs, double degrees);
    // The next reading starts a new line (after an out-of-range reading).
    void breakLine() { m_broken = true; }
    void clear();

    // Column i of the plot, 0 the oldest; one with count 0 holds nothing.
    TrendColumn column(int i) const;
    std::int64_t newestBucket() const { return m_newestBucket; }

    // What to draw: the column's range and the line from the reading before,
    // each split where it crosses north, so that no stroke runs across the
    // plot. At most a few strokes per column, whatever the history.
    std::vector<Stroke> strokes() const { return strokes(0); }
    // The strokes of the columns from `fromColumn` to the newest, lines into
    // them included: what a repaint of the right-hand part of the plot needs.
    std::vector<Stroke> strokes(int fromColumn) const;

private:
    std::int64_t bucketOf(std::int64_t monoMs) const;

    std::int64_t m_spanMs;
    int m_columns;
    std::vector<TrendColumn> m_ring; // indexed by bucket modulo the columns
    std::int64_t m_newestBucket = -1;
    bool m_any = false;
    bool m_broken = true;
    std::int64_t m_lastMs = 0;
    double m_lastDegrees = 0;
    std::int64_t m_lastBucket = 0;
};

// A stroke on an unwrapped angle cut into pieces that each lie within
// [0, 360], the parts beyond moved by whole turns: a line from 359 to 361
// becomes 359 to 360 and 0 to 1.
void appendSplitAtNorth(std::vector<Stroke>& out, Stroke unwrapped);

} // namespace readings

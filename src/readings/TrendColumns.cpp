#include "readings/TrendColumns.h"

#include "readings/CircularStats.h"

#include <algorithm>
#include <cmath>

namespace readings {

TrendColumns::TrendColumns(std::int64_t spanMs, int columns)
    : m_spanMs(spanMs), m_columns(std::max(1, columns)), m_ring(static_cast<std::size_t>(m_columns))
{
}

void TrendColumns::clear()
{
    *this = TrendColumns(m_spanMs, m_columns);
}

std::int64_t TrendColumns::bucketOf(std::int64_t monoMs) const
{
    // Floor division, so times before the clock's zero still fall in order.
    const std::int64_t scaled = monoMs * m_columns;
    std::int64_t bucket = scaled / m_spanMs;
    if (scaled % m_spanMs != 0 && scaled < 0) {
        --bucket;
    }
    return bucket;
}

void TrendColumns::add(std::int64_t monoMs, double degrees)
{
    const std::int64_t bucket = bucketOf(monoMs);
    const double direction = normalized(degrees);
    m_newestBucket = std::max(m_newestBucket, bucket);
    TrendColumn& column =
        m_ring[static_cast<std::size_t>(((bucket % m_columns) + m_columns) % m_columns)];
    const bool joins = m_any && !m_broken && monoMs - m_lastMs <= kJoinMs;
    if (column.bucket != bucket) {
        column = TrendColumn{};
        column.bucket = bucket;
        column.first = direction;
        column.last = direction;
        column.low = direction;
        column.high = direction;
        if (joins) {
            column.joined = true;
            column.joinBack = bucket - m_lastBucket;
            column.joinFrom = direction - signedDifference(direction, m_lastDegrees);
        }
    } else {
        column.last += signedDifference(direction, column.last);
        column.low = std::min(column.low, column.last);
        column.high = std::max(column.high, column.last);
    }
    ++column.count;
    m_any = true;
    m_broken = false;
    m_lastMs = monoMs;
    m_lastDegrees = direction;
    m_lastBucket = bucket;
}

TrendColumn TrendColumns::column(int i) const
{
    const std::int64_t bucket = m_newestBucket - (m_columns - 1) + i;
    if (i < 0 || i >= m_columns || bucket < 0 || m_newestBucket < 0) {
        return {};
    }
    const TrendColumn& c =
        m_ring[static_cast<std::size_t>(((bucket % m_columns) + m_columns) % m_columns)];
    return c.bucket == bucket ? c : TrendColumn{};
}

std::vector<Stroke> TrendColumns::strokes(int fromColumn) const
{
    std::vector<Stroke> out;
    if (!m_any) {
        return out;
    }
    const int from = std::clamp(fromColumn, 0, m_columns);
    out.reserve(static_cast<std::size_t>(m_columns - from) * 2);
    for (int i = from; i < m_columns; ++i) {
        const TrendColumn c = column(i);
        if (c.count == 0) {
            continue;
        }
        const double x = i;
        if (c.joined) {
            // A line from a column scrolled out of the plot starts at its
            // left edge, where it would cross it.
            const double back = static_cast<double>(c.joinBack);
            double x0 = x - back;
            double y0 = c.joinFrom;
            if (x0 < 0) {
                y0 = c.first + (c.joinFrom - c.first) * (x / back);
                x0 = 0;
            }
            appendSplitAtNorth(out, {x0, y0, x, c.first});
        }
        if (c.high - c.low >= 360.0) {
            out.push_back({x, 0, x, 360});
        } else {
            appendSplitAtNorth(out, {x, c.low, x, c.high});
        }
    }
    return out;
}

void appendSplitAtNorth(std::vector<Stroke>& out, Stroke s)
{
    const double low = std::min(s.y0, s.y1);
    const double high = std::max(s.y0, s.y1);
    const auto firstTurn = static_cast<long long>(std::floor(low / 360.0));
    auto lastTurn = static_cast<long long>(std::floor(high / 360.0));
    // A stroke that ends exactly on a multiple of 360 ends on the top edge of
    // the turn below rather than as a dot on the bottom edge of the next.
    if (lastTurn > firstTurn && high == static_cast<double>(lastTurn) * 360.0) {
        --lastTurn;
    }
    for (long long turn = firstTurn; turn <= lastTurn; ++turn) {
        const double bottom = static_cast<double>(turn) * 360.0;
        const double top = bottom + 360.0;
        const double from = std::max(low, bottom);
        const double to = std::min(high, top);
        // Where the stroke is at heights `from` and `to`: by proportion along
        // it, or straight up for a column's range.
        const auto xAt = [&](double y) {
            if (s.y1 == s.y0) {
                return s.x0;
            }
            return s.x0 + (s.x1 - s.x0) * (y - s.y0) / (s.y1 - s.y0);
        };
        out.push_back({xAt(from), from - bottom, xAt(to), to - bottom});
    }
}

} // namespace readings

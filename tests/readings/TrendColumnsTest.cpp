#include "readings/TrendColumns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using readings::Stroke;
using readings::TrendColumns;

std::string describe(const std::vector<Stroke>& strokes)
{
    std::string text;
    for (const Stroke& s : strokes) {
        text += "(" + std::to_string(s.x0) + "," + std::to_string(s.y0) + ")-(" +
                std::to_string(s.x1) + "," + std::to_string(s.y1) + ") ";
    }
    return text;
}

// No stroke may leave the plot or run across it: every one lies within 0 to
// 360 and turns through less than half the circle.
void expectNoneAcrossThePlot(const std::vector<Stroke>& strokes)
{
    for (const Stroke& s : strokes) {
        EXPECT_GE(std::min(s.y0, s.y1), 0.0) << describe(strokes);
        EXPECT_LE(std::max(s.y0, s.y1), 360.0) << describe(strokes);
        if (s.x0 != s.x1) {
            EXPECT_LE(std::abs(s.y1 - s.y0), 180.0) << describe(strokes);
        }
    }
}

TEST(SplitAtNorth, CutsAtTheEdgesOnly)
{
    struct Case
    {
        Stroke in;
        std::vector<Stroke> out;
    };
    const Case cases[] = {
        {{0, 10, 1, 20}, {{0, 10, 1, 20}}},
        {{0, 359, 2, 361}, {{0, 359, 1, 360}, {1, 0, 2, 1}}},
        {{0, 1, 2, -1}, {{2, 359, 1, 360}, {1, 0, 0, 1}}},
        {{0, 350, 1, 360}, {{0, 350, 1, 360}}},
        {{3, -5, 3, 5}, {{3, 355, 3, 360}, {3, 0, 3, 5}}},
        {{3, 365, 3, 370}, {{3, 5, 3, 10}}},
    };
    for (const Case& c : cases) {
        std::vector<Stroke> got;
        readings::appendSplitAtNorth(got, c.in);
        ASSERT_EQ(got.size(), c.out.size()) << describe(got);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Pieces in order of height; compare as sets of end points.
            const Stroke& g = got[i];
            const Stroke& e = c.out[i];
            const bool same = (g.x0 == e.x0 && g.y0 == e.y0 && g.x1 == e.x1 && g.y1 == e.y1) ||
                              (g.x0 == e.x1 && g.y0 == e.y1 && g.x1 == e.x0 && g.y1 == e.y0);
            EXPECT_TRUE(same) << describe(got) << " vs " << describe(c.out);
        }
    }
}

TEST(TrendColumns, ACrossingOfNorthBreaksAtTheEdges)
{
    // Ten columns of 100 ms; the vane turns 359 -> 1 between two columns and
    // back 1 -> 358.5 within one.
    TrendColumns trend(1000, 10);
    const std::pair<std::int64_t, double> readings[] = {
        {0, 358.0}, {100, 359.0}, {200, 1.0}, {300, 2.0}, {310, 0.5}, {320, 358.5}, {400, 359.5},
    };
    for (const auto& [t, d] : readings) {
        trend.add(t, d);
    }
    const auto strokes = trend.strokes();
    expectNoneAcrossThePlot(strokes);

    // The newest column (9) is that of the reading at 400 ms, so 0 ms falls
    // in column 5. The join from 359 (column 6) to 1 (column 7) is cut at the
    // top and the bottom edge half-way.
    EXPECT_TRUE(trend.column(7).joined);
    EXPECT_DOUBLE_EQ(trend.column(7).joinFrom, -1.0);
    bool top = false;
    bool bottom = false;
    for (const Stroke& s : strokes) {
        top |= (s.x0 == 6 && s.y0 == 359 && s.x1 == 6.5 && s.y1 == 360);
        bottom |= (s.x0 == 6.5 && s.y0 == 0 && s.x1 == 7 && s.y1 == 1);
    }
    EXPECT_TRUE(top && bottom) << describe(strokes);

    // Column 8 went 2 -> 0.5 -> 358.5: its range is -1.5 to 2 on its own
    // unwrapped angle, drawn as 358.5 to 360 and 0 to 2.
    const auto c8 = trend.column(8);
    EXPECT_EQ(c8.count, 3);
    EXPECT_DOUBLE_EQ(c8.low, -1.5);
    EXPECT_DOUBLE_EQ(c8.high, 2.0);
    EXPECT_DOUBLE_EQ(c8.last, -1.5);
    int pieces = 0;
    for (const Stroke& s : strokes) {
        pieces += (s.x0 == 8 && s.x1 == 8) ? 1 : 0;
    }
    EXPECT_EQ(pieces, 2) << describe(strokes);
    EXPECT_DOUBLE_EQ(trend.column(9).joinFrom, 358.5);
}

TEST(TrendColumns, ColumnsHoldTheMinimumAndMaximumOfTheirReadings)
{
    // An hour at 50 ms wandering between 100 and 260 degrees, into 480
    // columns; each column against a brute-force pass over its readings.
    const std::int64_t span = 3'600'000;
    const int columns = 480;
    TrendColumns trend(span, columns);
    std::map<std::int64_t, std::pair<double, double>> expected;
    std::map<std::int64_t, int> counts;
    const std::int64_t start = 5'000'000;
    std::int64_t t = start;
    for (int i = 0; i < 72'000; ++i, t += 50) {
        const double d = std::round((180 + 80 * std::sin(i / 900.0) + (i % 7)) * 10) / 10;
        trend.add(t, d);
        const std::int64_t bucket = t * columns / span;
        auto [it, fresh] = expected.try_emplace(bucket, d, d);
        it->second.first = std::min(it->second.first, d);
        it->second.second = std::max(it->second.second, d);
        ++counts[bucket];
    }
    const std::int64_t newest = (t - 50) * columns / span;
    for (int i = 0; i < columns; ++i) {
        const auto c = trend.column(i);
        const std::int64_t bucket = newest - (columns - 1) + i;
        ASSERT_EQ(c.count, counts[bucket]) << i;
        if (c.count > 0) {
            EXPECT_DOUBLE_EQ(c.low, expected[bucket].first) << i;
            EXPECT_DOUBLE_EQ(c.high, expected[bucket].second) << i;
        }
    }
    const auto strokes = trend.strokes();
    EXPECT_LE(strokes.size(), static_cast<std::size_t>(4 * columns)) << "bounded by the columns";
    expectNoneAcrossThePlot(strokes);
}

TEST(TrendColumns, PausesAndBreaksAreNotJoined)
{
    TrendColumns trend(60'000, 60); // a column a second
    trend.add(0, 10);
    trend.add(1000, 20);
    trend.add(1000 + TrendColumns::kJoinMs + 1, 30); // after a pause
    trend.add(13'000, 40);
    trend.breakLine(); // an out-of-range reading
    trend.add(14'000, 50);
    const int newest = 59;
    EXPECT_FALSE(trend.column(newest).joined) << "after the break";
    EXPECT_TRUE(trend.column(newest - 1).joined);
    EXPECT_EQ(trend.column(newest - 1).joinBack, 2);
    EXPECT_FALSE(trend.column(newest - 2).joined) << "after the pause";
    EXPECT_TRUE(trend.column(newest - 13).joined);
    EXPECT_FALSE(trend.column(newest - 14).joined) << "the first reading";
    // Far ahead, everything has scrolled out of the plot.
    trend.add(10'000'000, 90);
    int filled = 0;
    for (int i = 0; i < trend.columns(); ++i) {
        filled += trend.column(i).count;
    }
    EXPECT_EQ(filled, 1);
}

} // namespace

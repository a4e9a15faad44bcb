/*
 * Keeps a count for each tenth of a degree and integer sums of scaled sines and cosines, so
 * directions can come and go cheaply. The mean and sigma come from the sums alone, while the arc
 * scans the counts. A shared table supplies the same integers for adding and removing, which is
 * what lets the sums return exactly to where they were.
 */
#include "readings/DirectionHistogram.h"

#include <cmath>
#include <numbers>

namespace readings {

namespace {

// 2^36: an hour of readings at 50 ms (72,000) sums to under 2^53, and a day's
// (1.7 million) stays far inside 64 bits.
constexpr double kScale = 68719476736.0;

struct UnitVectors
{
    std::array<std::int64_t, DirectionHistogram::kTenths> sin{};
    std::array<std::int64_t, DirectionHistogram::kTenths> cos{};

    // Each entry is rounded once to a whole number of 1/kScale steps; 90.0 degrees (t = 900) has
    // the sine kScale itself.
    UnitVectors()
    {
        for (int t = 0; t < DirectionHistogram::kTenths; ++t) {
            const double radians = t / 10.0 * std::numbers::pi / 180.0;
            sin[static_cast<std::size_t>(t)] = std::llround(std::sin(radians) * kScale);
            cos[static_cast<std::size_t>(t)] = std::llround(std::cos(radians) * kScale);
        }
    }
};

const UnitVectors& unitVectors()
{
    // Built on first use and shared by all histograms; C++ makes this initialisation happen once
    // even with several threads.
    static const UnitVectors table;
    return table;
}

} // namespace

void DirectionHistogram::add(std::uint16_t tenths)
{
    const UnitVectors& u = unitVectors();
    // The value indexes the arrays directly, so it must be below kTenths.
    ++m_bins[tenths];
    ++m_count;
    m_sin += u.sin[tenths];
    m_cos += u.cos[tenths];
}

void DirectionHistogram::remove(std::uint16_t tenths)
{
    // Removing a direction that isn't held changes nothing; otherwise the unsigned counts would
    // wrap and the sums would drift from them.
    if (m_bins[tenths] == 0) {
        return;
    }
    const UnitVectors& u = unitVectors();
    --m_bins[tenths];
    --m_count;
    m_sin -= u.sin[tenths];
    m_cos -= u.cos[tenths];
}

std::optional<double> DirectionHistogram::mean() const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    // One division takes out both the count and the fixed-point scale, leaving the mean components
    // that CircularStats expects.
    const double n = static_cast<double>(m_count) * kScale;
    return meanOfUnitVectors(static_cast<double>(m_sin) / n, static_cast<double>(m_cos) / n);
}

std::optional<double> DirectionHistogram::sigma() const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    const double n = static_cast<double>(m_count) * kScale;
    return yamartinoSigma(static_cast<double>(m_sin) / n, static_cast<double>(m_cos) / n);
}

std::optional<Arc> DirectionHistogram::arc() const
{
    if (m_count == 0) {
        return std::nullopt;
    }
    // As coveringArc(): the complement of the widest gap between neighbouring
    // occupied tenths, the gap past north first and a later one only when
    // strictly wider.
    int first = -1;
    int last = -1;
    int widestGap = 0;
    int after = 0;
    for (int t = 0; t < kTenths; ++t) {
        if (m_bins[static_cast<std::size_t>(t)] == 0) {
            continue;
        }
        if (first < 0) {
            // The first occupied tenth has no neighbour below it; its gap is the one past north,
            // worked out after the loop.
            first = t;
        } else if (t - last > widestGap) {
            widestGap = t - last;
            after = t;
        }
        last = t;
    }
    // With 100, 200 and 3500 occupied this is 100 + 3600 - 3500 = 200, while the widest inner gap
    // is 3300, ending at 3500. The arc then runs from 350.0 to 20.0 and is 30.0 wide. A single
    // occupied tenth gives 3600 and so a width of 0.
    const int pastNorth = first + kTenths - last;
    int from = first;
    int to = last;
    int gap = pastNorth;
    if (widestGap > pastNorth) {
        gap = widestGap;
        from = after;
        // The occupied tenth just before the gap.
        to = after - widestGap;
    }
    return Arc{from / 10.0, to / 10.0, (kTenths - gap) / 10.0};
}

DirectionSummary DirectionHistogram::summary() const
{
    return {m_count, mean(), sigma(), arc()};
}

} // namespace readings

/*
 * Sums up 10-minute intervals into one direction, spread and arc without going back to their
 * readings. summarizeMeans() adds up the intervals' weighted mean vectors, then has
 * coveredTenths() mark the circle and takes the widest uncovered gap away from it. Angles on the
 * circle are whole tenths of a degree, 0 to 3599, so gaps compare exactly.
 */
#include "store/SpanOfMeans.h"

#include <array>
#include <cmath>
#include <numbers>

namespace store {

namespace {

constexpr int kTenths = 3600;
constexpr double kRadians = std::numbers::pi / 180.0;

int tenthsOf(double degrees)
{
    // The remainder folds a full turn back to north: 359.96 rounds to 3600 and becomes 0.
    return static_cast<int>(std::lround(degrees * 10.0)) % kTenths;
}

// The tenths some interval's arc covers, each arc clockwise from its start.
std::array<bool, kTenths> coveredTenths(std::span<const TenMinuteMean> means)
{
    // Each arc adds 1 at its start and takes 1 off just past its end, so the running sum is the
    // number of arcs over a tenth. The extra slot takes the end of an arc that reaches 3599.
    std::array<int, kTenths + 1> change{};
    for (const TenMinuteMean& m : means) {
        if (!m.arc) {
            continue;
        }
        const int from = tenthsOf(m.arc->from);
        const int to = tenthsOf(m.arc->to);
        ++change[static_cast<std::size_t>(from)];
        if (from <= to) {
            --change[static_cast<std::size_t>(to + 1)];
        } else {
            // An arc through north is split: 3500 to 100 covers 3500 to 3599 and 0 to 100.
            --change[kTenths];
            ++change[0];
            --change[static_cast<std::size_t>(to + 1)];
        }
    }
    std::array<bool, kTenths> covered{};
    int depth = 0;
    for (int t = 0; t < kTenths; ++t) {
        depth += change[static_cast<std::size_t>(t)];
        covered[static_cast<std::size_t>(t)] = depth > 0;
    }
    return covered;
}

} // namespace

SpanOfMeans summarizeMeans(std::span<const TenMinuteMean> means)
{
    SpanOfMeans out;
    double sin = 0;
    double cos = 0;
    for (const TenMinuteMean& m : means) {
        ++out.intervals;
        out.outOfRange += m.outOfRange;
        out.directions.count += m.count;
        if (m.mean && m.resultant) {
            // Count times length gives back the length of the interval's summed vectors: 600
            // readings with a resultant of 0.9 weigh 540.
            const double weight = static_cast<double>(m.count) * *m.resultant;
            sin += weight * std::sin(*m.mean * kRadians);
            cos += weight * std::cos(*m.mean * kRadians);
        }
    }
    if (out.directions.count == 0) {
        return out;
    }
    const double n = static_cast<double>(out.directions.count);
    out.directions.mean = readings::meanOfUnitVectors(sin / n, cos / n);
    out.directions.sigma = readings::yamartinoSigma(sin / n, cos / n);

    // As coveringArc(): the complement of the widest gap between covered
    // tenths, the gap past north first and a later one only when wider.
    const std::array<bool, kTenths> covered = coveredTenths(means);
    int first = -1;
    int last = -1;
    int widestGap = 0;
    int after = 0;
    for (int t = 0; t < kTenths; ++t) {
        if (!covered[static_cast<std::size_t>(t)]) {
            continue;
        }
        if (first < 0) {
            first = t;
        } else if (t - last > widestGap) {
            widestGap = t - last;
            after = t;
        }
        last = t;
    }
    if (first < 0) {
        return out;
    }
    // With 3500 to 3599 and 0 to 100 covered, this gap is 0 + 3600 - 3599 = 1 and the widest other
    // one 3400, so the arc runs from 350.0 to 10.0, 20.0 wide.
    const int pastNorth = first + kTenths - last;
    int from = first;
    int to = last;
    int gap = pastNorth;
    if (widestGap > pastNorth) {
        gap = widestGap;
        from = after;
        to = after - widestGap;
    }
    out.directions.arc = readings::Arc{from / 10.0, to / 10.0, (kTenths - gap) / 10.0};
    return out;
}

} // namespace store

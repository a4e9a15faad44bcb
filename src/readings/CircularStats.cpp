/*
 * Averages directions and measures their spread through sums of sines and cosines, and finds the
 * smallest arc that holds them. The running sums are divided by their weight to give a mean
 * vector, from which both the mean and the Yamartino spread are taken. The arc needs the
 * directions themselves, sorted, so it is worked out from the whole list.
 */
#include "readings/CircularStats.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace readings {

namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
// Below this length the mean vector points nowhere in particular: the
// directions cancel (90 and 270, or an even spread round the circle).
constexpr double kUndefinedLength = 1e-9;

} // namespace

double normalized(double degrees)
{
    // fmod keeps the sign of its input, so -10 stays -10 and becomes 350 below.
    double folded = std::fmod(degrees, 360.0);
    if (folded < 0) {
        folded += 360.0;
    }
    // A tiny negative angle plus 360 can round to exactly 360, which belongs to 0.
    return folded >= 360.0 ? 0.0 : folded;
}

double signedDifference(double a, double b)
{
    // For 350 and 10 the remainder is 340, which folds to -20. Exactly 180 becomes -180, as the
    // range is open at the top.
    double turn = std::fmod(a - b, 360.0);
    if (turn < -180.0) {
        turn += 360.0;
    } else if (turn >= 180.0) {
        turn -= 360.0;
    }
    return turn;
}

void DirectionSums::add(double degrees, double weight)
{
    // A removal arrives here with a negative weight and takes the same terms off again.
    m_count += weight;
    m_sin += weight * std::sin(degrees * kRadians);
    m_cos += weight * std::cos(degrees * kRadians);
    if (m_count <= 0.5) {
        // Empty again: drop the rounding left over from the removals.
        *this = {};
    }
}

std::optional<double> meanOfUnitVectors(double meanSin, double meanCos)
{
    if (std::hypot(meanSin, meanCos) < kUndefinedLength) {
        return std::nullopt;
    }
    // Sine goes first as usual for atan2; with cosine pointing north, the angle comes out
    // clockwise from north.
    return normalized(std::atan2(meanSin, meanCos) / kRadians);
}

std::optional<double> yamartinoSigma(double meanSin, double meanCos)
{
    if (!meanOfUnitVectors(meanSin, meanCos)) {
        return std::nullopt;
    }
    // Rounding can push the squared length just over 1 when all directions agree, and the square
    // root of a negative would be NaN. For 0 and 90 the squared length is 0.5, so epsilon is
    // 0.707, the arcsine 45 degrees and sigma about 47.5.
    const double epsilon = std::sqrt(std::max(0.0, 1.0 - (meanSin * meanSin + meanCos * meanCos)));
    const double sigma = std::asin(std::min(1.0, epsilon)) *
                         (1.0 + (2.0 / std::sqrt(3.0) - 1.0) * epsilon * epsilon * epsilon);
    return sigma / kRadians;
}

std::optional<double> DirectionSums::mean() const
{
    if (m_count <= 0) {
        return std::nullopt;
    }
    return meanOfUnitVectors(m_sin / m_count, m_cos / m_count);
}

std::optional<double> DirectionSums::sigma() const
{
    if (m_count <= 0) {
        return std::nullopt;
    }
    return yamartinoSigma(m_sin / m_count, m_cos / m_count);
}

std::optional<Arc> coveringArc(std::span<const double> degrees)
{
    if (degrees.empty()) {
        return std::nullopt;
    }
    std::vector<double> sorted;
    sorted.reserve(degrees.size());
    for (double d : degrees) {
        sorted.push_back(normalized(d));
    }
    std::sort(sorted.begin(), sorted.end());
    // The gap from the last direction round past north to the first.
    double widestGap = sorted.front() + 360.0 - sorted.back();
    std::size_t after = 0; // the arc starts at the direction after the gap
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const double gap = sorted[i] - sorted[i - 1];
        // Strictly wider, so on a tie the earlier gap stays. For 350, 10 and 20 the gap past north
        // is 20 and the one from 20 to 350 is 330: the arc runs from 350 to 20, 30 wide.
        if (gap > widestGap) {
            widestGap = gap;
            after = i;
        }
    }
    const double from = sorted[after];
    // The direction just before the gap, wrapping round the sorted list; a single direction is
    // both ends of an arc of width 0.
    const double to = sorted[(after + sorted.size() - 1) % sorted.size()];
    return Arc{from, to, 360.0 - widestGap};
}

DirectionSummary summarize(std::span<const double> degrees)
{
    DirectionSums sums;
    for (double d : degrees) {
        sums.add(d);
    }
    return {degrees.size(), sums.mean(), sums.sigma(), coveringArc(degrees)};
}

} // namespace readings

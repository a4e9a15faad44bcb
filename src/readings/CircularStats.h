#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace readings {

// Directions are angles in degrees, clockwise from north. Averages and spreads
// of angles are taken over unit vectors: the arithmetic mean of 350 and 10 is
// 180, which points the wrong way.

// a - b folded into [-180, 180): the signed shortest turn from b to a.
// signedDifference(359, 1) is -2, not 358.
double signedDifference(double a, double b);

// An angle folded into [0, 360).
double normalized(double degrees);

// The smallest arc, clockwise from `from` to `to`, that holds every direction.
struct Arc
{
    double from = 0;
    double to = 0;
    double width = 0;
};

struct DirectionSummary
{
    std::size_t count = 0;
    // Direction of the mean unit vector; empty when there are no readings or
    // the unit vectors cancel.
    std::optional<double> mean;
    // Standard deviation of direction by the Yamartino method; empty with
    // `mean`.
    std::optional<double> sigma;
    std::optional<Arc> arc; // empty when there are no readings
};

// Direction of the mean unit vector from its components (the mean sine and
// the mean cosine); empty when the vectors cancel.
std::optional<double> meanOfUnitVectors(double meanSin, double meanCos);

// Yamartino's estimate of the standard deviation of direction from the same
// components: asin(e) * (1 + (2 / sqrt(3) - 1) * e^3), e = sqrt(1 - (s^2 + c^2)).
// Empty where the mean is.
std::optional<double> yamartinoSigma(double meanSin, double meanCos);

// Running sums of unit vectors: add and remove directions one at a time, so a
// sliding window costs nothing per reading beyond its sine and cosine.
class DirectionSums
{
public:
    void add(double degrees, double weight = 1);
    void remove(double degrees, double weight = 1) { add(degrees, -weight); }
    void clear() { *this = {}; }

    double count() const { return m_count; }
    std::optional<double> mean() const;
    std::optional<double> sigma() const;

private:
    double m_count = 0;
    double m_sin = 0;
    double m_cos = 0;
};

// The smallest covering arc: the complement of the widest gap between
// neighbouring directions around the circle.
std::optional<Arc> coveringArc(std::span<const double> degrees);

DirectionSummary summarize(std::span<const double> degrees);

} // namespace readings

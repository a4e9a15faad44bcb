#pragma once

#include "verify/ReferencePoints.h"
#include "verify/SettleRule.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace verify {

// The limits of each setting, shared by the window's fields and the command
// line's options.
inline constexpr double kDefaultToleranceDeg = 3.0;
inline constexpr double kLeastToleranceDeg = 0.1;
inline constexpr double kMostToleranceDeg = 30.0;
inline constexpr std::size_t kDefaultSamples = 10;
inline constexpr std::size_t kMostSamples = 1000;
inline constexpr std::int64_t kShortestSettleMs = 100;
inline constexpr std::int64_t kLongestSettleMs = 60'000;
inline constexpr double kNarrowestSettleDeg = 0.1;
inline constexpr double kWidestSettleDeg = 10.0;
inline constexpr std::size_t kMostSettleReadings = 1000;

// How a run goes.
struct RunSettings
{
    // The text the points were read from, as the operator typed it, and the
    // points it gives (parseReferencePoints), in turning order.
    std::string pointsText{kDefaultPoints};
    std::vector<Tenths> points;
    // Clockwise through the points, then counter-clockwise back through them.
    bool bothWays = true;
    double toleranceDeg = kDefaultToleranceDeg;
    // Readings taken for a point once the vane has settled.
    std::size_t samples = kDefaultSamples;
    SettleRule settle{};
    // Record each point as soon as the vane has been turned and has settled
    // near it, without waiting for the operator; see VerificationRun.
    bool autoRecord = false;
    // "Near": within this many degrees of the reference, or within twice the
    // tolerance where that is wider.
    double autoCaptureDeg = 10.0;

    bool operator==(const RunSettings&) const = default;
};

// What is wrong with the settings, in UTF-8, the first thing found in the
// order of the window's fields; nothing when a run can go with them.
std::optional<std::string> refusal(const RunSettings& settings);

// Whether the settle span can hold the readings the rule needs when a
// reading comes every `intervalMs`: a span of 300 ms polled every 100 ms
// holds 3, and would never settle with 5 wanted. The span must hold one
// poll more than the rule wants, so that a poll a little late does not
// keep the vane from settling. The reason when it cannot, in UTF-8.
std::optional<std::string> pollRefusal(const SettleRule& settle, std::int64_t intervalMs);

} // namespace verify

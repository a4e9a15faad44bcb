/*
 * Checks SettleWindow, which judges from recent readings whether the vane has come to rest. Most
 * cases are rows of a table: series and joined build timed raw values, settledAfter feeds them to
 * a fresh window in order of time, and the answer after the last reading is compared. A second
 * test keeps one window to look at its mean and spread, and then at what clear leaves behind.
 */
#include "verify/SettleRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using readings::Reading;

// The raw value is in tenths of a degree; values from 3600 up are out of range.
struct Timed
{
    std::int64_t ms;
    std::uint16_t raw;
};

// Readings every `everyMs` from `fromMs` up to and including `toMs`, each the
// value `at` gives for its time.
template <typename Value>
std::vector<Timed> series(std::int64_t fromMs, std::int64_t toMs, std::int64_t everyMs, Value at)
{
    std::vector<Timed> out;
    for (std::int64_t t = fromMs; t <= toMs; t += everyMs) {
        out.push_back({t, static_cast<std::uint16_t>(at(t))});
    }
    return out;
}

std::vector<Timed> joined(std::vector<Timed> a, const std::vector<Timed>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A case without a rule of its own runs under SettleRule's defaults, so changing those can change
// what the table expects.
struct Case
{
    const char* name;
    std::vector<Timed> readings;
    bool settled;
    verify::SettleRule rule{};
};

// Asks only once, after the last reading: a window that was settled earlier and has since been
// disturbed counts as not settled.
bool settledAfter(const Case& c)
{
    verify::SettleWindow window(c.rule);
    for (const Timed& t : c.readings) {
        Reading r;
        r.monoMs = t.ms;
        r.raw = t.raw;
        window.add(r);
    }
    return window.settled();
}

TEST(SettleRule, FromReadingsOfTheLastSpan)
{
    const auto steady = [](std::uint16_t raw) { return [raw](std::int64_t) { return raw; }; };
    // The choice goes by the parity of t / 100, so the values alternate only in a series with a
    // 100 ms step.
    const auto alternating = [](std::uint16_t a, std::uint16_t b) {
        return [a, b](std::int64_t t) { return (t / 100) % 2 == 0 ? a : b; };
    };
    // A creep of a tenth per 100 ms covers about 2 degrees in 2 s, so its ends lie about 1 degree
    // from the mean. The slow creep covers at most 0.4 in that time and passes, under a rule that
    // asks for fewer readings. The stray 31.2 at 1600 ms still counts at 3000 ms, when the span
    // reaches back to 1000, but not at 3700, when it reaches back to 1700. With every second 250
    // ms reading out of range, no more valid ones remain than in the 500 ms series, which is too
    // few.
    const Case cases[] = {
        {"steady for the whole span", series(0, 2000, 100, steady(300)), true},
        {"steady, but watched for less than the span", series(0, 1900, 100, steady(300)), false},
        {"creeping a tenth every 100 ms",
         series(0, 3000, 100, [](std::int64_t t) { return 300 + t / 100; }), false},
        {"creeping, then still for the span",
         joined(series(0, 1900, 100, [](std::int64_t t) { return 300 + t / 100; }),
                series(2000, 4000, 100, steady(330))),
         true},
        {"creeping, then still for less than the span",
         joined(series(0, 1900, 100, [](std::int64_t t) { return 300 + t / 100; }),
                series(2000, 3800, 100, steady(330))),
         false},
        {"creeping slowly within the band",
         series(0, 4000, 500, [](std::int64_t t) { return 300 + t / 500; }), true,
         verify::SettleRule{2000, 0.5, 3}},
        {"noisy within the band", series(0, 2000, 100, alternating(1796, 1804)), true},
        {"noisy beyond the band", series(0, 2000, 100, alternating(1794, 1806)), false},
        {"one reading off in the span",
         joined(series(0, 1500, 100, steady(300)),
                series(1600, 3000, 100, [](std::int64_t t) { return t == 1600 ? 312 : 300; })),
         false},
        {"the reading off has left the span",
         joined(series(0, 1500, 100, steady(300)),
                series(1600, 3700, 100, [](std::int64_t t) { return t == 1600 ? 312 : 300; })),
         true},
        // Averaged as numbers 359.7 and 0.3 make 180: every reading would be
        // far from it.
        {"noisy across north within the band", series(0, 2000, 100, alternating(3597, 3)), true},
        {"noisy across north beyond the band", series(0, 2000, 100, alternating(3594, 6)), false},
        {"too few readings in the span", series(0, 2000, 500, steady(300)), false},
        {"out-of-range readings neither count nor spoil",
         series(0, 2000, 100, alternating(300, 0xFFFF)), true},
        {"out-of-range readings are too few when half are",
         series(0, 2000, 250, [](std::int64_t t) { return (t / 250) % 2 == 0 ? 300 : 3600; }),
         false},
        {"nothing but out-of-range readings", series(0, 3000, 100, steady(0xFFFF)), false},
        {"a wider band over a shorter span", series(0, 1000, 100, alternating(1792, 1808)), true,
         verify::SettleRule{1000, 1.0, 5}},
        {"the wider band, watched too briefly", series(0, 900, 100, alternating(1792, 1808)), false,
         verify::SettleRule{1000, 1.0, 5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settledAfter(c), c.settled) << c.name;
    }
}

TEST(SettleRule, MeanAcrossNorthAndAFreshWatch)
{
    verify::SettleWindow window({});
    for (std::int64_t t = 0; t <= 2000; t += 100) {
        Reading r;
        r.monoMs = t;
        // The values are 359.8 and 0.4. Halfway between them lies 0.1, with each 0.3 away, which
        // gives the mean and the spread expected below.
        r.raw = (t / 100) % 2 == 0 ? 3598 : 4;
        window.add(r);
    }
    ASSERT_TRUE(window.settled());
    ASSERT_TRUE(window.mean());
    // The remainder folds the angle to within 180 degrees of north, so a mean just below 360 would
    // compare as a small negative number and not as one far from 0.1.
    EXPECT_NEAR(std::remainder(*window.mean(), 360.0), 0.1, 0.01);
    EXPECT_NEAR(*window.spread(), 0.3, 0.01);

    // Forgotten: the watch starts again from the next reading.
    window.clear();
    Reading r;
    r.monoMs = 2100;
    r.raw = 3598;
    window.add(r);
    EXPECT_FALSE(window.settled());
    // Only the new reading is held, so the two seconds watched before clear no longer help it to
    // settle.
    EXPECT_EQ(window.count(), 1U);
}

} // namespace

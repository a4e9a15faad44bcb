#include "readings/DirectionRange.h"
#include "readings/ReadingsLog.h"
#include "readings/Records.h"
#include "readings/SpanTracker.h"
#include "support/ReplyCases.h"

#include "util/Csv.h"

#include <gtest/gtest.h>

namespace {

readings::Reading readingAt(std::int64_t monoMs, std::uint16_t raw)
{
    readings::Reading r;
    r.monoMs = monoMs;
    r.wallMs = monoMs;
    r.station = 1;
    r.raw = raw;
    return r;
}

// The one rule, against the replies every path shares: what they mark out
// of range, and the edge on either side of it.
TEST(DirectionRange, FromTheSharedReplies)
{
    for (const ReplyCase& c : replyCases()) {
        if (c.verdict != ReplyCase::Verdict::Taken) {
            continue;
        }
        const auto raw = static_cast<std::uint16_t>(c.value);
        EXPECT_EQ(readings::directionInRange(raw), !c.outOfRange) << c.name;
        EXPECT_EQ(readingAt(0, raw).inRange(), !c.outOfRange) << c.name;
    }
    EXPECT_TRUE(readings::directionInRange(0));
    EXPECT_TRUE(readings::directionInRange(3599));
    EXPECT_FALSE(readings::directionInRange(3600));
    EXPECT_FALSE(readings::directionInRange(0xFFFF));
}

// 3600 is no more a direction than 0xFFFF: the span's statistics, a mark's
// mean and the saved readings leave both out alike.
TEST(DirectionRange, FullCircleCountsAsOutOfRangeEverywhere)
{
    readings::ReadingsLog log;
    const std::uint16_t raws[] = {1800, 3600, 1800, 0xFFFF, 1800};
    for (std::size_t i = 0; i < std::size(raws); ++i) {
        log.append(readingAt(static_cast<std::int64_t>(i) * 100, raws[i]));
    }
    readings::SpanTracker span(60'000, 10);
    span.follow(log);
    EXPECT_EQ(span.outOfRange(), 2U);
    const auto summary = span.directions().summary();
    EXPECT_EQ(summary.count, 3U);
    ASSERT_TRUE(summary.mean);
    EXPECT_NEAR(*summary.mean, 180.0, 1e-9);
    EXPECT_NEAR(*summary.sigma, 0.0, 1e-9);

    const auto mark = readings::markAgainst(log, 0, 180, 0);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->readings, 3U);
    EXPECT_NEAR(mark->mean, 180.0, 1e-9);

    const auto rows = util::parseCsv(readings::readingsCsv(log, 0, log.endSeq()));
    ASSERT_EQ(rows.size(), 6U);
    EXPECT_EQ(rows[2][2], "3600");
    EXPECT_EQ(rows[2][3], "");
    EXPECT_EQ(rows[2][4], readings::kOutOfRangeText);
    EXPECT_EQ(rows[1][3], "180.0");
}

} // namespace

/*
 * Records more readings than a store may keep, by age in one test and by size in the other, and
 * checks what the file still holds. Both tests append, wait for the commits, reset the recorder
 * and only then read the file through the checker. Old readings must be gone in both, while the
 * ten-minute means outlive the readings they were made from.
 */
#include "RecordsFixture.h"

namespace {

using namespace std::chrono_literals;

struct Pages
{
    long long used = 0;
    long long readings = 0;
    std::string oldest;
    std::string newest;
    long long means = 0;
};

// An answer that is no JSON object gives zeros and empty texts. The comparison of `newest` then
// fails, where the upper bound on `used` alone would pass on 0.
Pages pagesOf(const QString& path)
{
    const QJsonObject o = QJsonDocument::fromJson(runChecker("pages", path)).object();
    return {o.value(QLatin1String("used")).toInteger(),
            o.value(QLatin1String("readings")).toInteger(),
            o.value(QLatin1String("oldest")).toString().toStdString(),
            o.value(QLatin1String("newest")).toString().toStdString(),
            o.value(QLatin1String("means")).toInteger()};
}

TEST_F(RecordsTest, ReadingsOlderThanTheirTimeAreDroppedAndTheMeansKept)
{
    auto o = options();
    o.keepMs = 3600'000;
    o.pruneEvery = 0ms;
    o.commitEvery = 20ms;
    auto recorder = openRecorder(o);
    ASSERT_TRUE(recorder);
    // Three hours at a reading a second, recorded as fast as it comes.
    constexpr int kSeconds = 3 * 3600;
    for (int i = 0; i < kSeconds; ++i) {
        append(*recorder, readingAt(kTen + i * 1000LL, 1, static_cast<std::uint16_t>(i % 3600)));
        // Keeps appending from running far ahead of the commits: at i = 1200 it waits until 1200
        // of the 1201 readings are in.
        if (i % 600 == 0) {
            waitForCommitted(*recorder, static_cast<std::uint64_t>(i));
        }
    }
    ASSERT_TRUE(waitForCommitted(*recorder, kSeconds));
    // One more commit, so a look at the file follows the last reading.
    append(*recorder, readingAt(kTen + kSeconds * 1000LL, 1, 0));
    ASSERT_TRUE(waitForCommitted(*recorder, kSeconds + 1));
    recorder.reset();

    const Pages pages = pagesOf(path());
    const std::int64_t newest = kTen + kSeconds * 1000LL;
    EXPECT_EQ(pages.newest, store::utcText(newest));
    // The texts have a fixed width with the largest unit first, so comparing them as strings
    // compares the times.
    EXPECT_GE(pages.oldest, store::utcText(newest - 3600'000));
    EXPECT_LE(pages.oldest, store::utcText(newest - 3600'000 + 60'000));
    // 10,800 s make 18 intervals of 600 s. The extra reading at exactly three hours ends the 18th,
    // and the interval it opens is not counted.
    EXPECT_EQ(pages.means, 18) << "every interval's mean is kept";
}

TEST_F(RecordsTest, TheOldestReadingsGoWhenTheFileIsFull)
{
    auto o = options();
    o.keepBytes = 400'000;
    o.pruneEvery = 0ms;
    o.commitEvery = 20ms;
    auto recorder = openRecorder(o);
    ASSERT_TRUE(recorder);
    constexpr int kReadings = 40'000; // some 2 MB of rows
    for (int i = 0; i < kReadings; ++i) {
        append(*recorder, readingAt(kTen + i * 50LL, static_cast<std::uint8_t>(1 + i % 2), 1800));
        if (i % 2000 == 0) {
            waitForCommitted(*recorder, static_cast<std::uint64_t>(i));
        }
    }
    ASSERT_TRUE(waitForCommitted(*recorder, kReadings));
    append(*recorder, readingAt(kTen + kReadings * 50LL, 1, 0));
    ASSERT_TRUE(waitForCommitted(*recorder, kReadings + 1));
    recorder.reset();

    const Pages pages = pagesOf(path());
    EXPECT_LE(pages.used, 400'000 + 64 * 1024);
    EXPECT_GT(pages.readings, 1000);
    EXPECT_LT(pages.readings, kReadings / 2);
    EXPECT_EQ(pages.newest, store::utcText(kTen + kReadings * 50LL));
    // 40,000 readings 50 ms apart span 2000 s: three intervals are over and the fourth is still
    // open, for each of two stations.
    EXPECT_EQ(pages.means, 2 * 3) << "the means of every interval that is over are kept";
}

} // namespace

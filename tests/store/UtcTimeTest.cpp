/*
 * Checks the two ways times are read: the strict form used in records, which must survive writing
 * and reading unchanged, and the looser forms accepted as arguments. The argument tests depend on
 * the local time zone, so their fixture sets TZ for the process and puts it back afterwards.
 */
#include "store/UtcTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

struct TextCase
{
    std::int64_t ms;
    const char* text;
};

// Expected texts from Python's datetime in UTC.
const TextCase kTexts[] = {
    {0, "1970-01-01T00:00:00.000Z"},
    {1798708708123, "2026-12-31T09:18:28.123Z"},
    {951782400000, "2000-02-29T00:00:00.000Z"},
    {-1, "1969-12-31T23:59:59.999Z"},
    {253402300799999, "9999-12-31T23:59:59.999Z"},
};

TEST(UtcText, WritesAndReadsTheRecordsForm)
{
    for (const TextCase& c : kTexts) {
        EXPECT_EQ(store::utcText(c.ms), c.text);
        EXPECT_EQ(store::parseUtcText(c.text), c.ms) << c.text;
    }
}

TEST(UtcText, RefusesAnyOtherForm)
{
    // Each text breaks the form in one way: a day that 2026 lacks, no Z, a blank for the T, hour
    // 24, an offset for the Z, a comma, nothing at all.
    for (const char* text : {"2026-02-29T00:00:00.000Z", "2026-12-31T09:18:28.123",
                             "2026-12-31 09:18:28.123Z", "2026-12-31T24:00:00.000Z",
                             "2026-12-31T09:18:28.123+00:00", "2026-12-31T09:18:28,123Z", ""}) {
        EXPECT_FALSE(store::parseUtcText(text)) << text;
    }
}

struct ArgumentCase
{
    const char* text;
    std::optional<std::int64_t> ms;
};

class TimeArgument : public ::testing::Test
{
protected:
    // Local time is China's, which has kept UTC+8 without summer time.
    void SetUp() override
    {
        if (const char* tz = std::getenv("TZ")) {
            // Copied at once, because setenv() may invalidate the pointer getenv() gave.
            m_saved = tz;
        }
        // POSIX counts offsets west of Greenwich as positive, so "CST-8" is eight hours ahead of
        // UTC.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override
    {
        // An unset TZ and an empty one mean different things, hence the optional.
        if (m_saved) {
            setenv("TZ", m_saved->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(TimeArgument, TakesTheFormsPeopleType)
{
    // An offset is subtracted: 09:18 at +08:00 is 01:18 UTC, and at -0230 it is 11:48. Digits
    // beyond the millisecond are cut, blanks around the text are ignored, and a text without a
    // zone is local time.
    const ArgumentCase cases[] = {
        {"2026-12-31T09:18:28.123Z", 1798708708123},
        {"2026-12-31T09:18Z", 1798708680000},
        {"2026-12-31T09:18:28.5+08:00", 1798679908500},
        {"2026-12-31 09:18:28.123456-0230", 1798717708123},
        {" 2026-12-31 ", 1798646400000}, // local midnight is 16:00 UTC the day before
        {"2026-12-31T09:18", 1798708680000 - 8 * 3600 * 1000},
        {"2026-13-01", std::nullopt},
        {"2026-12-31T9:18", std::nullopt},
        {"2026-12-31T09:18:28.Z", std::nullopt},
        {"2026-12-31T09:18+8", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const ArgumentCase& c : cases) {
        EXPECT_EQ(store::parseTimeArgument(c.text), c.ms) << c.text;
    }
}

} // namespace

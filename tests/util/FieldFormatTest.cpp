#include "util/FieldFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(FieldFormat, NumbersIgnoreTheLocale)
{
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    // Where the German locale is installed this proves the point; elsewhere
    // the C locale still checks the form.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(util::oneDecimal(180.0), "180.0");
    EXPECT_EQ(util::oneDecimal(6553.5), "6553.5");
    EXPECT_EQ(util::oneDecimal(-2.04), "-2.0");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FieldFormat, IsoTimeCarriesMillisecondsAndOffset)
{
    const std::string text = util::isoTime(1798708708123LL);
    ASSERT_EQ(text.size(), 29U) << text;
    EXPECT_EQ(text.substr(19, 4), ".123");
    EXPECT_TRUE(text[23] == '+' || text[23] == '-');
    EXPECT_EQ(text[10], 'T');
}

// The offset comes from the local calendar time, whatever the zone: east and
// west of Greenwich, by half hours, and before the epoch.
TEST(FieldFormat, IsoTimeInZonesEastAndWest)
{
    struct ZoneCase
    {
        const char* zone; // POSIX form, so no zone database is needed
        long long epochMs;
        const char* text;
    };
    const char* before = std::getenv("TZ");
    const std::string saved = before ? before : "";
    for (const ZoneCase& c : {
             ZoneCase{"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
             ZoneCase{"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
             ZoneCase{"CST-8", 1798708708123LL, "2026-12-31T17:18:28.123+08:00"},
             ZoneCase{"NST3:30", 1798708708123LL, "2026-12-31T05:48:28.123-03:30"},
             ZoneCase{"IST-5:30", 1798708708000LL, "2026-12-31T14:48:28.000+05:30"},
         }) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(util::isoTime(c.epochMs), c.text) << c.zone << " " << c.epochMs;
    }
    if (before) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace

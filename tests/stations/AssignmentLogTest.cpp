/*
 * Checks how the assignment log is written out: a time as local ISO text with its offset, and the
 * records as CSV. Both depend on the process-wide time zone, so the tests share a fixture that
 * changes TZ and restores it afterwards. A test has to choose its zone before it formats a time.
 */
#include "stations/AssignmentLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

using namespace std::chrono;
using stations::assignmentLogCsv;
using stations::AssignmentRecord;
using stations::localIsoTime;

// Sets the process's time zone for one test, from a POSIX TZ rule that needs
// no zone database, and puts the one before back.
class InTimeZone : public ::testing::Test
{
protected:
    void use(const char* zone)
    {
        // Only the first call saves, so a test that goes through several zones still restores the
        // one from before it.
        if (!m_saved) {
            const char* before = std::getenv("TZ");
            m_saved = before != nullptr ? before : "";
            m_hadOne = before != nullptr;
        }
        set(zone);
    }
    void TearDown() override
    {
        if (m_saved) {
            if (m_hadOne) {
                set(m_saved->c_str());
            } else {
#ifdef _WIN32
                _putenv_s("TZ", "");
#else
                unsetenv("TZ");
#endif
                tzset_();
            }
        }
    }

private:
    // The C library keeps its own idea of the zone, which has to be refreshed after TZ changes.
    static void tzset_()
    {
#ifdef _WIN32
        _tzset();
#else
        tzset();
#endif
    }
    static void set(const char* zone)
    {
#ifdef _WIN32
        _putenv_s("TZ", zone);
#else
        setenv("TZ", zone, 1);
#endif
        tzset_();
    }

    // Empty until a zone is chosen, in which case there is nothing to restore.
    std::optional<std::string> m_saved;
    // Tells a TZ that was unset from one set to an empty string, which are saved alike.
    bool m_hadOne = false;
};

system_clock::time_point at(long long epochMs)
{
    return system_clock::time_point(milliseconds(epochMs));
}

// POSIX rules count the offset westward, so CST-8 is eight hours ahead of UTC. 1781107200000 is
// 28800000 ms, or eight hours, after 08:00Z, hence midnight of the next local day. One millisecond
// before the epoch must round down to second 59 with .999, not toward zero.
TEST_F(InTimeZone, TimesAreLocalToTheMillisecondWithTheirOffset)
{
    struct Case
    {
        const char* zone;
        long long epochMs;
        const char* text;
    };
    // 1 781 078 400 000 ms is 2026-06-10T08:00:00Z.
    const Case cases[] = {
        {"UTC0", 0, "1970-01-01T00:00:00.000+00:00"},
        {"UTC0", -1, "1969-12-31T23:59:59.999+00:00"},
        {"CST-8", 1781078400123, "2026-06-10T16:00:00.123+08:00"},
        {"CST-8", 1781107199999, "2026-06-10T23:59:59.999+08:00"},
        {"CST-8", 1781107200000, "2026-06-11T00:00:00.000+08:00"},
        {"EST5", 1781078400000, "2026-06-10T03:00:00.000-05:00"},
        {"IST-5:30", 1781078400000, "2026-06-10T13:30:00.000+05:30"},
        {"NST3:30", 1781078400000, "2026-06-10T04:30:00.000-03:30"},
    };
    for (const Case& c : cases) {
        use(c.zone);
        EXPECT_EQ(localIsoTime(at(c.epochMs)), c.text) << c.zone << " " << c.epochMs;
    }
}

// The last record holds a comma, quotes and a line feed: the field is quoted, its quotes are
// doubled and its line feed is kept, while rows end in CR LF. An empty log still has its mark and
// header.
TEST_F(InTimeZone, TheLogIsCsvWithAByteOrderMarkAHeaderAndOneRowASensor)
{
    use("CST-8");
    const std::vector<AssignmentRecord> records{
        {at(1781078400123), 1, 2, "WX-0001", true, "已分配"},
        {at(1781078460000), 1, 3, "", false, "改后无应答"},
        {at(1781078520000), 1, 4, "A,\"B\"\nC", true, "已分配"},
    };
    const std::string expected = "\xEF\xBB\xBF"
                                 "时间,原地址,新地址,序列号,结果\r\n"
                                 "2026-06-10T16:00:00.123+08:00,1,2,WX-0001,已分配\r\n"
                                 "2026-06-10T16:01:00.000+08:00,1,3,,改后无应答\r\n"
                                 "2026-06-10T16:02:00.000+08:00,1,4,\"A,\"\"B\"\"\nC\",已分配\r\n";
    EXPECT_EQ(assignmentLogCsv(records), expected);
    EXPECT_EQ(assignmentLogCsv({}), "\xEF\xBB\xBF时间,原地址,新地址,序列号,结果\r\n");
}

} // namespace

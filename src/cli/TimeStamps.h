#pragma once

#include <string>

namespace cli {

// Local times for a reading a poll, "2026-12-31T09:18:28.123+08:00": the
// date, time and UTC offset are worked out once a second, the milliseconds
// each time.
class TimeStamps
{
public:
    const std::string& at(long long epochMs);

private:
    long long m_second = 0;
    std::string m_text;
};

} // namespace cli

/*
 * Checks the operator's input into a ScanRange and steps through its stations. The walk keeps just
 * a settled count and the station being asked, so the next station and the time left both follow
 * from the count.
 */
#include "scan/ScanRange.h"

#include <algorithm>
#include <cmath>

namespace scan {

namespace {

// A whole number within [low, high], or nothing.
std::optional<int> wholeWithin(std::optional<double> value, int low, int high)
{
    // The empty check comes first because the rest read the value. Fractions such as 12.5,
    // infinities and NaN are refused, and the bounds ensure the cast below fits an int.
    if (!value || !std::isfinite(*value) || std::floor(*value) != *value || *value < low ||
        *value > high) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

} // namespace

std::variant<ScanRange, std::string> checkScanInput(std::optional<double> from,
                                                    std::optional<double> to,
                                                    std::optional<double> timeoutMs)
{
    const auto first = wholeWithin(from, kLowestStation, kHighestStation);
    if (!first) {
        return std::string("起始设备地址有误，应该为1-247的整数!");
    }
    const auto last = wholeWithin(to, kLowestStation, kHighestStation);
    if (!last) {
        return std::string("结束设备地址有误，应该为1-247的整数!");
    }
    // Equal ends pass as a scan of one station, so an accepted range has at least one.
    if (*first > *last) {
        return std::string("起始设备地址不能大于结束设备地址!");
    }
    const auto timeout = wholeWithin(timeoutMs, kShortestTimeoutMs, kLongestTimeoutMs);
    if (!timeout) {
        return std::string("超时时间有误，应该为20-5000的整数(毫秒)!");
    }
    return ScanRange{*first, *last, *timeout};
}

std::optional<int> ScanWalk::next()
{
    if (m_current || finished()) {
        return std::nullopt;
    }
    // From 10 with 3 settled, the next station is 13.
    m_current = m_range.from + m_settled;
    return m_current;
}

void ScanWalk::settle()
{
    // Without a station being asked this does nothing, so a repeated call cannot count one twice.
    if (m_current) {
        m_current.reset();
        ++m_settled;
    }
}

std::int64_t ScanWalk::timeLeftMs(std::int64_t spentOnCurrentMs) const
{
    const std::int64_t timeout = m_range.timeoutMs;
    const std::int64_t left = (std::int64_t{m_range.stations()} - m_settled) * timeout;
    // Time spent counts for at most one time-out: with 30 stations left at 100 ms, 40 ms spent
    // leaves 2960, and 250 ms spent leaves 2900.
    const std::int64_t spent =
        m_current ? std::clamp<std::int64_t>(spentOnCurrentMs, 0, timeout) : 0;
    return left - spent;
}

} // namespace scan

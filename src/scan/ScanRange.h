#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace scan {

using rtu::kHighestStation;
using rtu::kLowestStation;
// The sensors take addresses 1 to 35, so that is where a scan looks first.
constexpr int kDefaultFrom = 1;
constexpr int kDefaultTo = 35;
constexpr int kDefaultTimeoutMs = 100;
constexpr int kShortestTimeoutMs = 20;
constexpr int kLongestTimeoutMs = 5000;

struct ScanRange
{
    int from = kDefaultFrom;
    int to = kDefaultTo;
    int timeoutMs = kDefaultTimeoutMs;

    int stations() const { return to - from + 1; }
    bool operator==(const ScanRange&) const = default;
};

// The operator's three numbers as read from their fields (nothing when a
// field is not a number), checked in the order of the fields: the range,
// then the time-out. A refusal is the message that says what is wrong, in
// UTF-8.
std::variant<ScanRange, std::string> checkScanInput(std::optional<double> from,
                                                    std::optional<double> to,
                                                    std::optional<double> timeoutMs);

// The walk through a range, one station at a time, lowest first.
class ScanWalk
{
public:
    explicit ScanWalk(const ScanRange& range) : m_range(range) {}

    const ScanRange& range() const { return m_range; }
    // Hands out the next station to ask; nothing while the last one handed
    // out is still being asked, or once the whole range has been.
    std::optional<int> next();
    // The station being asked has answered or timed out.
    void settle();
    std::optional<int> current() const { return m_current; }
    // Stations answered or timed out so far.
    int settled() const { return m_settled; }
    bool finished() const { return m_settled >= m_range.stations(); }
    // At most this long until the end: every station not yet settled may take
    // its whole time-out, less what the one being asked has already spent.
    // One that answers takes only its reply time.
    std::int64_t timeLeftMs(std::int64_t spentOnCurrentMs = 0) const;

private:
    ScanRange m_range;
    std::optional<int> m_current;
    int m_settled = 0;
};

} // namespace scan

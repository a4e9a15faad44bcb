#pragma once

#include "listening/HeardFrame.h"
#include "util/DurationPercentiles.h"

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace listening {

// What listening has counted, both sides of the line together.
struct TallyCounts
{
    std::uint64_t frames = 0;
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
    std::uint64_t unknown = 0;         // neither a request nor a reply
    std::uint64_t unpairedReplies = 0; // replies to no request heard
    std::uint64_t badCrcRequests = 0;
    std::uint64_t badCrcReplies = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t unanswered = 0; // requests the next request followed with no reply between
    std::optional<std::int64_t> medianReplyNs;
    std::optional<std::int64_t> p99ReplyNs;
    // Every station and every function code (an exception's without its
    // high bit) of a request or reply whose CRC checks, lowest first.
    std::vector<std::uint8_t> stations;
    std::vector<std::uint8_t> functions;

    std::uint64_t badCrc() const { return badCrcRequests + badCrcReplies; }
};

// Counts frames as they are heard, in a fixed amount of memory however long
// the session.
class ListeningTally
{
public:
    void add(const HeardFrame& frame);
    void clear();
    TallyCounts counts() const;

private:
    TallyCounts m_counts;
    std::bitset<256> m_stations;
    std::bitset<256> m_functions;
    util::DurationPercentiles m_replyTimes;
};

// The counts in a line, in the window's language:
// "帧 12，请求 6，应答 5，无应答 1，CRC 错误 0，异常 0，应答时间中位数 10.52 ms，
// p99 12.00 ms，站 1、5，功能码 03、06".
std::string tallyText(const TallyCounts& counts);

} // namespace listening

/*
 * Keeps running counts of heard frames and words them as one line of text. Each frame updates
 * plain counters, two 256-bit sets of the stations and functions seen, and a store of reply times;
 * the lists and percentiles are worked out only when the counts are asked for. The text is built
 * from that snapshot alone.
 */
#include "listening/ListeningTally.h"

#include "link/HexText.h"
#include "link/Protocol.h"
#include "listening/FrameRow.h"

namespace listening {

namespace {

// The values of the set bits, lowest first, since the indexes are walked upwards; bits 1 and 5
// give {1, 5}.
std::vector<std::uint8_t> members(const std::bitset<256>& set)
{
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set.test(i)) {
            out.push_back(static_cast<std::uint8_t>(i));
        }
    }
    return out;
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

} // namespace

void ListeningTally::add(const HeardFrame& frame)
{
    ++m_counts.frames;
    // The mark sits on a later frame and names the earlier request, so a request counts as
    // unanswered only once that later frame is added.
    if (frame.leftUnanswered != HeardFrame::kNone) {
        ++m_counts.unanswered;
    }
    switch (frame.side) {
    case Side::Request:
        ++m_counts.requests;
        m_counts.badCrcRequests += frame.crcCorrect ? 0 : 1;
        break;
    case Side::Reply:
        ++m_counts.replies;
        m_counts.badCrcReplies += frame.crcCorrect ? 0 : 1;
        // Only a paired reply has a request to be timed from, so the others stay out of the
        // percentiles.
        if (frame.answers == HeardFrame::kNone) {
            ++m_counts.unpairedReplies;
        } else {
            m_replyTimes.add(frame.replyNs);
        }
        if (frame.crcCorrect && (frame.bytes[1] & rtu::kExceptionBit) != 0) {
            ++m_counts.exceptions;
        }
        break;
    case Side::Unknown:
        ++m_counts.unknown;
        // Returns rather than breaks, so bytes of an unrecognised frame never enter the station
        // and function sets.
        return;
    }
    if (frame.crcCorrect) {
        m_stations.set(frame.bytes[0]);
        // An exception is listed under the function it refuses: 0x83 & 0x7F is 0x03.
        m_functions.set(frame.bytes[1] & 0x7F);
    }
}

void ListeningTally::clear()
{
    m_counts = {};
    m_stations.reset();
    m_functions.reset();
    m_replyTimes.clear();
}

TallyCounts ListeningTally::counts() const
{
    TallyCounts counts = m_counts;
    counts.medianReplyNs = m_replyTimes.quantile(0.5);
    counts.p99ReplyNs = m_replyTimes.quantile(0.99);
    counts.stations = members(m_stations);
    counts.functions = members(m_functions);
    return counts;
}

std::string tallyText(const TallyCounts& counts)
{
    std::string text = "帧 " + number(counts.frames) + "，请求 " + number(counts.requests) +
                       "，应答 " + number(counts.replies) + "，无应答 " +
                       number(counts.unanswered) + "，CRC 错误 " + number(counts.badCrc()) +
                       "，异常 " + number(counts.exceptions);
    if (counts.unknown > 0) {
        text += "，无法识别 " + number(counts.unknown);
    }
    // With no paired reply there is no time to show, and the phrase is left out.
    if (counts.medianReplyNs && counts.p99ReplyNs) {
        text += "，应答时间中位数 " + millisecondsText(*counts.medianReplyNs) + " ms，p99 " +
                millisecondsText(*counts.p99ReplyNs) + " ms";
    }
    if (!counts.stations.empty()) {
        text += "，站 ";
        for (std::size_t i = 0; i < counts.stations.size(); ++i) {
            text += (i > 0 ? "、" : "") + std::to_string(counts.stations[i]);
        }
    }
    if (!counts.functions.empty()) {
        text += "，功能码 ";
        for (std::size_t i = 0; i < counts.functions.size(); ++i) {
            // Function codes are written in hex, the stations above in decimal.
            text += (i > 0 ? "、" : "") + rtu::FormatHex(counts.functions[i]);
        }
    }
    return text;
}

} // namespace listening

#pragma once

#include "link/RtuFramer.h"
#include "listening/HeardFrame.h"
#include "listening/ListeningFramer.h"
#include "listening/ListeningTally.h"
#include "util/DurationPercentiles.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace traffic {

// One row of the record: a request as it went out, a reply as the framer cut
// it, or a note about the line (lost, regained). While the record listens, a
// frame heard from another master or a station is a request or a reply as
// the listening framer told it, marked `heard`; one it could tell neither is
// a reply marked `unknown` as well.
struct Entry
{
    enum class Kind : std::uint8_t
    {
        Request,
        Reply,
        Note,
    };
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};

    Kind kind = Kind::Request;
    bool truncated = false;          // a reply cut at 256 bytes
    bool unanswered = false;         // a request the next one followed with no reply between
    bool heard = false;              // heard while listening, not sent by the tool
    bool unknown = false;            // heard, and neither a request nor a reply
    std::int64_t atNs = 0;           // sent; for a reply, when its last byte was read
    std::int64_t replyNs = -1;       // a reply's time since its request; -1 when unpaired
    std::uint64_t request = kNone;   // a reply's request (its sequence number)
    std::vector<std::uint8_t> bytes; // the frame; a note's text in UTF-8
};

// What the record has counted since it was started or cleared, including
// the rows that have since dropped off its front.
struct Counters
{
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
    std::uint64_t goodReplies = 0; // whole, CRC correct, not an exception
    std::uint64_t badCrc = 0;
    std::uint64_t exceptions = 0;
    std::uint64_t unanswered = 0;
    std::uint64_t unknown = 0; // heard frames that were neither a request nor a reply
    std::optional<std::int64_t> medianReplyNs;
    std::optional<std::int64_t> p99ReplyNs;
};

// A row as the operator reads it; the meaning is worked out only here.
struct RowText
{
    long long epochMs = 0;
    // 发送, 接收, or 事件 for a note; for a frame heard while listening 请求,
    // 应答 or 未知.
    std::string direction;
    std::string hex;
    std::string meaning;
    std::string crc;
    std::string replyMs; // "12.34" for a paired reply, 无应答 for a request left without one
};

// The record of the line: a ring of the newest `capacity` rows, each known
// by a sequence number that never repeats (rows [firstSeq, endSeq) are
// held). Requests are reported whole as they go out; received bytes are cut
// into frames here. A reply to the request before it is paired with it.
//
// While it listens (the tool sends nothing, and another master talks to the
// stations on the line), every byte received is cut into frames of both
// sides by the listening framer, each a request or a reply with the pairing,
// reply time and 无应答 that framer gives, and counted with the rest: both
// sides then count.
class TrafficLog
{
public:
    static constexpr std::size_t kCapacity = 100'000;

    explicit TrafficLog(int baud = 9600, std::size_t capacity = kCapacity);

    void setBaud(int baud);
    // Steady-clock time minus the wall clock's, so rows can say their time
    // of day: epoch ns = steady ns + offset.
    void setEpochOffsetNs(std::int64_t offset) { m_epochOffsetNs = offset; }

    void sent(std::span<const std::uint8_t> bytes, std::int64_t atNs);
    void received(std::span<const std::uint8_t> bytes, std::int64_t atNs);
    // Closes a received frame the silence has ended by `nowNs`.
    void poll(std::int64_t nowNs);
    // When poll() should next run; empty when no frame is open.
    std::optional<std::int64_t> deadlineNs() const
    {
        return m_listening ? m_listener.deadlineNs() : m_framer.deadlineNs();
    }
    void addNote(std::int64_t atNs, const std::string& text);

    // Listening to another master: see above. Turning it on or off closes
    // the frame being received first.
    void setListening(bool listening);
    bool listening() const { return m_listening; }
    // Sees every frame heard while listening as it is cut, also while the
    // record is paused.
    using HeardSink = std::function<void(const listening::HeardFrame&)>;
    void setHeardSink(HeardSink sink) { m_heardSink = std::move(sink); }
    // What was heard while listening, since the start or the last clear:
    // frames, both sides' counts, the stations and functions seen.
    listening::TallyCounts heardCounts() const { return m_heardTally.counts(); }

    // Forgets every row and every count; sequence numbers go on from where
    // they were.
    void clear();
    // While paused nothing is recorded or counted (the framer keeps in step).
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    std::uint64_t firstSeq() const { return m_endSeq - m_ring.size(); }
    std::uint64_t endSeq() const { return m_endSeq; }
    std::size_t size() const { return m_ring.size(); }
    std::size_t capacity() const { return m_capacity; }
    // Number of clear() calls so far, so a view can tell a clear from rows
    // dropping off.
    std::uint64_t clears() const { return m_clears; }
    const Entry& entry(std::uint64_t seq) const;
    RowText row(std::uint64_t seq) const;
    // The lowest row that changed after it was added (a request marked
    // unanswered) since the last call; empty when none.
    std::optional<std::uint64_t> takeChangedFrom();

    Counters counters() const;

    // Every row held, as CSV with the byte order mark: time (ISO 8601 with
    // milliseconds), direction, hex, meaning, CRC, reply time in ms.
    std::string csv() const;

private:
    void append(Entry entry);
    void addReply(rtu::ReceivedFrame frame);
    void addFrames();
    void addHeard();
    void addHeardFrame(const listening::HeardFrame& frame);
    // Counts a received frame as a reply: whole, bad CRC, exception.
    void countReply(std::span<const std::uint8_t> bytes);
    Entry* find(std::uint64_t seq);

    rtu::RtuFramer m_framer;
    std::vector<rtu::ReceivedFrame> m_frames; // framer output, reused
    listening::ListeningFramer m_listener;
    std::vector<listening::HeardFrame> m_heard; // its output, reused
    bool m_listening = false;
    // The last request heard: its number in the listening framer's count and
    // its row, so a reply can be paired and the request marked unanswered.
    std::uint64_t m_heardRequest = listening::HeardFrame::kNone;
    std::uint64_t m_heardRequestRow = Entry::kNone;
    listening::ListeningTally m_heardTally;
    HeardSink m_heardSink;
    std::size_t m_capacity;
    std::vector<Entry> m_ring;
    std::size_t m_head = 0; // index of the oldest entry once the ring is full
    std::uint64_t m_endSeq = 0;
    std::uint64_t m_clears = 0;
    std::uint64_t m_pending = Entry::kNone; // the request awaiting its reply
    std::optional<std::uint64_t> m_changedFrom;
    std::int64_t m_epochOffsetNs = 0;
    bool m_paused = false;
    Counters m_counts;
    util::DurationPercentiles m_replyTimes;
};

} // namespace traffic

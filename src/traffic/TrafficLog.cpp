/*
 * Keeps the latest frames and notes in a ring and words them as rows or CSV. The tool's own
 * traffic runs through m_framer, addFrames() and addReply(); traffic overheard while listening
 * runs through m_listener, addHeard() and addHeardFrame(). Entries are known by a sequence number
 * that keeps growing, so a reply can name its request even after the ring has overwritten it, and
 * find() then returns null. Frames complete only as bytes arrive, time passes or a flush is made,
 * so poll() has to be called while the line is quiet.
 */
#include "traffic/TrafficLog.h"

#include "link/Crc16.h"
#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/Protocol.h"
#include "listening/FrameRow.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include <charconv>

namespace traffic {

namespace {

std::string hexText(std::span<const std::uint8_t> bytes)
{
    std::string text = rtu::requestText(bytes);
    // The last character of the request text is dropped; pop_back() on an empty string would be
    // undefined.
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Milliseconds with two decimals, whatever the locale.
std::string milliseconds(std::int64_t ns)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(ns) / 1e6,
                                   std::chars_format::fixed, 2)
                         .ptr;
    return {text, end};
}

} // namespace

TrafficLog::TrafficLog(int baud, std::size_t capacity)
    : m_framer(baud), m_listener(baud), m_capacity(capacity == 0 ? 1 : capacity)
{
}

void TrafficLog::setBaud(int baud)
{
    if (baud != m_framer.baud()) {
        // Both sides are kept at the same rate, whichever of them is in use.
        m_framer.setBaud(baud);
        m_listener.setBaud(baud);
    }
}

void TrafficLog::setListening(bool listening)
{
    if (listening == m_listening) {
        return;
    }
    // What was gathered before the switch is logged first, while the old pairing still holds.
    m_framer.flush(m_frames);
    addFrames();
    m_listener.flush(m_heard);
    addHeard();
    // Neither side's frames pair with the other's: a reply heard after the
    // switch answers no request the tool sent, and the other way round.
    m_listener.forgetAwaited();
    m_pending = Entry::kNone;
    m_heardRequest = listening::HeardFrame::kNone;
    m_listening = listening;
}

void TrafficLog::sent(std::span<const std::uint8_t> bytes, std::int64_t atNs)
{
    // A new request ends whatever the last one got back.
    m_framer.flush(m_frames);
    addFrames();
    m_listener.flush(m_heard);
    addHeard();
    // The flushes come before this test, so that bytes from before this request don't run into its
    // reply even while paused.
    if (m_paused) {
        return;
    }
    // m_pending is cleared by the first reply, so a request still found here got none. One that
    // the ring has already dropped is not counted.
    if (Entry* previous = find(m_pending)) {
        previous->unanswered = true;
        ++m_counts.unanswered;
        // The lowest altered number is kept, so that takeChangedFrom() covers each row changed
        // since it was last called.
        m_changedFrom = std::min(m_changedFrom.value_or(m_pending), m_pending);
    }
    Entry request;
    request.kind = Entry::Kind::Request;
    request.atNs = atNs;
    request.bytes.assign(bytes.begin(), bytes.end());
    ++m_counts.requests;
    // append() will give the entry this number and then raise m_endSeq, so it must be noted first.
    m_pending = m_endSeq;
    append(std::move(request));
}

void TrafficLog::received(std::span<const std::uint8_t> bytes, std::int64_t atNs)
{
    if (m_listening) {
        // The listener gets the time before the bytes, so a frame that has ended by then can be
        // passed on first.
        m_listener.poll(atNs, m_heard);
        m_listener.push(bytes, atNs, m_heard);
        addHeard();
        return;
    }
    m_framer.poll(atNs, m_frames);
    m_framer.push(bytes, atNs, m_frames);
    addFrames();
}

void TrafficLog::poll(std::int64_t nowNs)
{
    if (m_listening) {
        m_listener.poll(nowNs, m_heard);
        addHeard();
        return;
    }
    m_framer.poll(nowNs, m_frames);
    addFrames();
}

void TrafficLog::addHeard()
{
    for (const listening::HeardFrame& frame : m_heard) {
        // The sink gets the frame even while the log is paused.
        if (m_heardSink) {
            m_heardSink(frame);
        }
        if (!m_paused) {
            addHeardFrame(frame);
        }
    }
    m_heard.clear();
}

void TrafficLog::addHeardFrame(const listening::HeardFrame& frame)
{
    using listening::HeardFrame;
    using listening::Side;
    m_heardTally.add(frame);
    // The listener numbers its frames apart from the log's rows, so m_heardRequest holds its
    // number and m_heardRequestRow the row. The test against kNone matters because m_heardRequest
    // is kNone too when no request is known.
    if (frame.leftUnanswered != HeardFrame::kNone && frame.leftUnanswered == m_heardRequest) {
        if (Entry* previous = find(m_heardRequestRow)) {
            previous->unanswered = true;
            ++m_counts.unanswered;
            m_changedFrom = std::min(m_changedFrom.value_or(m_heardRequestRow), m_heardRequestRow);
        }
    }
    Entry entry;
    entry.heard = true;
    entry.atNs = frame.endNs;
    entry.truncated = frame.cut == HeardFrame::Cut::Limit;
    entry.bytes = frame.bytes;
    switch (frame.side) {
    case Side::Request:
        entry.kind = Entry::Kind::Request;
        ++m_counts.requests;
        m_counts.badCrc += frame.crcCorrect ? 0 : 1;
        m_heardRequest = frame.seq;
        m_heardRequestRow = m_endSeq;
        break;
    case Side::Reply:
        entry.kind = Entry::Kind::Reply;
        // A reply is paired, and its time counted, only if it answers the last logged request and
        // that row is still in the ring.
        if (frame.answers != HeardFrame::kNone && frame.answers == m_heardRequest &&
            find(m_heardRequestRow) != nullptr) {
            entry.request = m_heardRequestRow;
            entry.replyNs = frame.replyNs;
            m_replyTimes.add(frame.replyNs);
        }
        countReply(frame.bytes);
        break;
    case Side::Unknown:
        // A frame of unknown side is stored as a reply with a flag, so row() must test the flag
        // before the kind. It is left out of the reply counts.
        entry.kind = Entry::Kind::Reply;
        entry.unknown = true;
        ++m_counts.unknown;
        break;
    }
    append(std::move(entry));
}

void TrafficLog::addFrames()
{
    for (auto& frame : m_frames) {
        if (!m_paused) {
            addReply(std::move(frame));
        }
    }
    // Cleared even while paused, so held-back frames don't turn up after the pause.
    m_frames.clear();
}

void TrafficLog::addReply(rtu::ReceivedFrame frame)
{
    Entry reply;
    reply.kind = Entry::Kind::Reply;
    reply.atNs = frame.lastNs;
    reply.truncated = frame.cut == rtu::ReceivedFrame::Cut::Limit;
    // Only the first frame after a request is paired with it; later ones stand alone. A request at
    // 1000000 ns and a frame whose lastNs is 13500000 give 12.5 ms.
    if (const Entry* request = find(m_pending)) {
        reply.request = m_pending;
        reply.replyNs = frame.lastNs - request->atNs;
        m_replyTimes.add(reply.replyNs);
        m_pending = Entry::kNone;
    }
    // Counted before the bytes are moved into the entry.
    countReply(frame.bytes);
    reply.bytes = std::move(frame.bytes);
    append(std::move(reply));
}

void TrafficLog::countReply(std::span<const std::uint8_t> bytes)
{
    const auto length = rtu::frameLength(rtu::Direction::Reply, bytes);
    const bool whole = !length || bytes.size() >= *length;
    // Bytes past the expected length are left out of the check: of 9 bytes where 7 are expected,
    // the first 7 are tested. An incomplete frame, or one under 4 bytes, counts as a reply but is
    // neither good nor bad.
    const std::span<const std::uint8_t> checked = length && whole ? bytes.first(*length) : bytes;
    ++m_counts.replies;
    if (whole && checked.size() >= 4) {
        // The CRC is tested first, since the exception bit of a damaged frame means nothing.
        if (!rtu::crcMatches(checked)) {
            ++m_counts.badCrc;
        } else if ((checked[1] & rtu::kExceptionBit) != 0) {
            ++m_counts.exceptions;
        } else {
            ++m_counts.goodReplies;
        }
    }
}

void TrafficLog::addNote(std::int64_t atNs, const std::string& text)
{
    if (m_paused) {
        return;
    }
    Entry note;
    note.kind = Entry::Kind::Note;
    note.atNs = atNs;
    // A note's text is stored in the bytes field, and row() turns it back into text.
    note.bytes.assign(text.begin(), text.end());
    append(std::move(note));
}

void TrafficLog::append(Entry entry)
{
    if (m_ring.size() < m_capacity) {
        m_ring.push_back(std::move(entry));
    } else {
        // Once full, the ring overwrites its oldest entry, and m_head moves on to the next oldest.
        // With a capacity of 3, the fourth entry goes to slot 0 and m_head becomes 1.
        m_ring[m_head] = std::move(entry);
        m_head = (m_head + 1) % m_capacity;
    }
    ++m_endSeq;
}

Entry* TrafficLog::find(std::uint64_t seq)
{
    if (seq == Entry::kNone || seq < firstSeq() || seq >= m_endSeq) {
        return nullptr;
    }
    // The oldest entry is at m_head: with 3 slots, m_head 1 and firstSeq() 1, number 3 is in slot
    // (1 + 2) % 3 = 0. The pointer holds only until the next append().
    return &m_ring[(m_head + (seq - firstSeq())) % m_ring.size()];
}

const Entry& TrafficLog::entry(std::uint64_t seq) const
{
    // Nothing is checked here: the number must lie from firstSeq() to just below m_endSeq.
    return m_ring[(m_head + (seq - firstSeq())) % m_ring.size()];
}

void TrafficLog::clear()
{
    // m_endSeq is not reset, so numbers from before the clear are not given out again.
    m_ring.clear();
    m_head = 0;
    m_pending = Entry::kNone;
    m_changedFrom.reset();
    m_counts = {};
    m_replyTimes.clear();
    m_heardTally.clear();
    m_heardRequest = listening::HeardFrame::kNone;
    ++m_clears;
}

void TrafficLog::setPaused(bool paused)
{
    // Both pausing and resuming drop the pairing, as does setting the same state again.
    m_paused = paused;
    // A reply after the pause is not paired with a request from before it.
    m_pending = Entry::kNone;
    m_heardRequest = listening::HeardFrame::kNone;
    m_listener.forgetAwaited();
}

std::optional<std::uint64_t> TrafficLog::takeChangedFrom()
{
    auto from = m_changedFrom;
    m_changedFrom.reset();
    // Rows the ring has dropped since the change can no longer be redrawn, so the answer starts at
    // the oldest one left.
    if (from && *from < firstSeq()) {
        from = firstSeq();
    }
    return from;
}

Counters TrafficLog::counters() const
{
    Counters counts = m_counts;
    // The quantiles are worked out on each call and are not kept in m_counts.
    counts.medianReplyNs = m_replyTimes.quantile(0.5);
    counts.p99ReplyNs = m_replyTimes.quantile(0.99);
    return counts;
}

RowText TrafficLog::row(std::uint64_t seq) const
{
    const Entry& e = entry(seq);
    RowText row;
    const std::int64_t epochNs = e.atNs + m_epochOffsetNs;
    // Floor division, for times before 1970 as well.
    row.epochMs = epochNs / 1'000'000 - (epochNs % 1'000'000 < 0 ? 1 : 0);
    if (e.heard) {
        // Worded as the command line's listen words it, by the same rule.
        listening::HeardFrame frame;
        frame.side = e.unknown                        ? listening::Side::Unknown
                     : e.kind == Entry::Kind::Request ? listening::Side::Request
                                                      : listening::Side::Reply;
        frame.cut =
            e.truncated ? listening::HeardFrame::Cut::Limit : listening::HeardFrame::Cut::Length;
        // The entry doesn't store whether the CRC was right, so it is worked out again from the
        // bytes.
        frame.crcCorrect = e.bytes.size() >= 4 && rtu::crcMatches(e.bytes);
        frame.unanswered = e.unanswered;
        frame.bytes = e.bytes;
        // entry() doesn't check its number, so a request already overwritten must be ruled out
        // here; the frame is then worded without it.
        if (e.request != Entry::kNone && e.request >= firstSeq() && e.request < m_endSeq) {
            frame.request = entry(e.request).bytes;
        }
        frame.replyNs = e.replyNs;
        const listening::FrameRow heard = listening::frameRow(frame);
        row.direction = heard.side;
        row.hex = heard.hex;
        row.meaning = heard.meaning;
        row.crc = heard.crc;
        row.replyMs = heard.replyMs;
        return row;
    }
    switch (e.kind) {
    case Entry::Kind::Note:
        row.direction = "事件";
        row.meaning.assign(e.bytes.begin(), e.bytes.end());
        // Returns before the hex is filled in, since a note's bytes are text.
        return row;
    case Entry::Kind::Request: {
        row.direction = "发送";
        const rtu::FrameMeaning meaning = rtu::describeFrame(rtu::Direction::Request, e.bytes);
        row.meaning = meaning.words;
        row.crc = meaning.crc.text;
        if (e.unanswered) {
            row.replyMs = "无应答";
        }
        break;
    }
    case Entry::Kind::Reply: {
        row.direction = "接收";
        std::span<const std::uint8_t> request;
        if (e.request != Entry::kNone && e.request >= firstSeq() && e.request < m_endSeq) {
            request = entry(e.request).bytes;
        }
        const rtu::FrameMeaning meaning =
            rtu::describeFrame(rtu::Direction::Reply, e.bytes, request);
        row.meaning = meaning.words;
        if (e.truncated) {
            row.meaning += "（在 256 字节处截断）";
        }
        row.crc = meaning.crc.text;
        // A negative time means the reply was not paired, and the field stays empty.
        if (e.replyNs >= 0) {
            row.replyMs = milliseconds(e.replyNs);
        }
        break;
    }
    }
    row.hex = hexText(e.bytes);
    return row;
}

std::string TrafficLog::csv() const
{
    std::string out(util::kUtf8Bom);
    // A rough size per row to save reallocations; longer rows still fit, as the string grows.
    out.reserve(out.size() + m_ring.size() * 160);
    util::appendCsvRow(out, {"时间", "方向", "报文", "含义", "CRC", "应答时间(ms)"});
    for (std::uint64_t seq = firstSeq(); seq < m_endSeq; ++seq) {
        const RowText r = row(seq);
        util::appendCsvRow(
            out, {util::isoTime(r.epochMs), r.direction, r.hex, r.meaning, r.crc, r.replyMs});
    }
    return out;
}

} // namespace traffic

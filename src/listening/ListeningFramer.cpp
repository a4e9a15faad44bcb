#include "listening/ListeningFramer.h"

#include "link/Crc16.h"
#include "listening/Telling.h"

#include <algorithm>
#include <limits>

namespace listening {

using rtu::Direction;

ListeningFramer::ListeningFramer(int baud)
    : m_baud(baud), m_timing(rtu::frameTiming(baud)),
      m_lastByteNs(std::numeric_limits<std::int64_t>::min())
{
}

void ListeningFramer::setBaud(int baud)
{
    m_baud = baud;
    m_timing = rtu::frameTiming(baud);
}

std::optional<std::uint64_t> ListeningFramer::awaitedSeq() const
{
    if (!m_awaited) {
        return std::nullopt;
    }
    return m_awaited->seq;
}

bool ListeningFramer::lengthPending() const
{
    return m_inStep && (rtu::lengthPending(Direction::Request, m_bytes) ||
                        rtu::lengthPending(Direction::Reply, m_bytes));
}

void ListeningFramer::push(std::span<const std::uint8_t> bytes, std::int64_t atNs,
                           std::vector<HeardFrame>& out)
{
    if (bytes.empty()) {
        return;
    }
    if (rtu::cameAfterSilence(m_timing, lengthPending(), m_lastReadNs, bytes.size(), atNs)) {
        if (open()) {
            cut(m_bytes.size(), HeardFrame::Cut::Silence, true, out);
        }
        // A silence brings the framing back in step, also one that followed
        // a frame cut where its CRC checked nowhere.
        m_inStep = true;
    }
    m_lastReadNs = atNs;
    const auto count = static_cast<std::int64_t>(bytes.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t came =
            std::max(m_lastByteNs, atNs - (count - 1 - i) * m_timing.characterNs);
        m_lastByteNs = came;
        add(bytes[static_cast<std::size_t>(i)], came, out);
    }
}

void ListeningFramer::poll(std::int64_t nowNs, std::vector<HeardFrame>& out)
{
    if (open() && nowNs >= rtu::silenceEndNs(m_timing, lengthPending(), m_lastReadNs)) {
        cut(m_bytes.size(), HeardFrame::Cut::Silence, true, out);
    }
}

void ListeningFramer::flush(std::vector<HeardFrame>& out)
{
    if (open()) {
        cut(m_bytes.size(), HeardFrame::Cut::Flushed, true, out);
    }
    m_inStep = true;
}

std::optional<std::int64_t> ListeningFramer::deadlineNs() const
{
    if (!open()) {
        return std::nullopt;
    }
    return rtu::silenceEndNs(m_timing, lengthPending(), m_lastReadNs);
}

void ListeningFramer::add(std::uint8_t byte, std::int64_t atNs, std::vector<HeardFrame>& out)
{
    m_bytes.push_back(byte);
    m_times.push_back(atNs);
    const std::size_t held = m_bytes.size();
    const auto request = rtu::frameLength(Direction::Request, m_bytes);
    const auto reply = rtu::frameLength(Direction::Reply, m_bytes);
    if (request == held || reply == held) {
        const bool correct = rtu::crcMatches(m_bytes);
        if (!m_inStep) {
            // Out of step only a checking CRC ends a frame early.
            if (correct) {
                cut(held, HeardFrame::Cut::Length, true, out);
                return;
            }
        } else {
            m_checks.push_back({held, correct});
            bool inStepAfter = true;
            if (const auto end = endAfterCheck(inStepAfter)) {
                cut(*end, HeardFrame::Cut::Length, inStepAfter, out);
                return;
            }
        }
    }
    if (held >= kMaxFrame) {
        cut(held, HeardFrame::Cut::Limit, false, out);
    }
}

std::optional<std::size_t> ListeningFramer::endAfterCheck(bool& inStepAfter) const
{
    const auto request = rtu::frameLength(Direction::Request, m_bytes);
    const auto reply = rtu::frameLength(Direction::Reply, m_bytes);
    const bool answering = m_awaited && reply && beginsReplyTo(m_bytes, m_awaited->bytes);
    const auto expected = answering ? reply : request ? request : reply;
    const auto other = expected == request ? reply : request;

    enum class State
    {
        Absent,
        Alive, // not reached yet
        Correct,
        Wrong,
    };
    const auto stateOf = [&](std::optional<std::size_t> length) {
        if (!length) {
            return State::Absent;
        }
        if (*length > m_bytes.size()) {
            return State::Alive;
        }
        for (const Check& check : m_checks) {
            if (check.length == *length) {
                return check.correct ? State::Correct : State::Wrong;
            }
        }
        // Reached before its first bytes gave it (a multiple write's count
        // came later): it was never a place to end.
        return State::Wrong;
    };
    const State expectedState = stateOf(expected);
    const State otherState = other == expected ? State::Absent : stateOf(other);
    if (expectedState == State::Correct) {
        return expected;
    }
    if (expectedState == State::Alive) {
        return std::nullopt;
    }
    if (otherState == State::Correct) {
        return other;
    }
    if (otherState == State::Alive) {
        return std::nullopt;
    }
    // Its CRC checks nowhere: most likely the expected frame with a damaged
    // byte, but the cut may be wrong.
    inStepAfter = false;
    return expected ? expected : other;
}

void ListeningFramer::cut(std::size_t length, HeardFrame::Cut how, bool inStepAfter,
                          std::vector<HeardFrame>& out)
{
    HeardFrame frame;
    frame.cut = how;
    frame.bytes.assign(m_bytes.begin(), m_bytes.begin() + static_cast<long>(length));
    frame.startNs = m_times.front();
    frame.endNs = m_times[length - 1];
    const std::vector<std::uint8_t> restBytes(m_bytes.begin() + static_cast<long>(length),
                                              m_bytes.end());
    const std::vector<std::int64_t> restTimes(m_times.begin() + static_cast<long>(length),
                                              m_times.end());
    m_bytes.clear();
    m_times.clear();
    m_checks.clear();
    m_inStep = inStepAfter;
    tell(frame);
    out.push_back(std::move(frame));
    for (std::size_t i = 0; i < restBytes.size(); ++i) {
        add(restBytes[i], restTimes[i], out);
    }
}

void ListeningFramer::tell(HeardFrame& frame)
{
    frame.seq = m_nextSeq++;
    frame.crcCorrect = frame.bytes.size() >= 4 && rtu::crcMatches(frame.bytes);
    const std::span<const std::uint8_t> awaited =
        m_awaited ? std::span<const std::uint8_t>(m_awaited->bytes)
                  : std::span<const std::uint8_t>();
    const Telling told = listening::tell(frame.bytes, awaited);
    frame.side = told.side;
    if (told.side == Side::Request) {
        if (m_awaited) {
            frame.leftUnanswered = m_awaited->seq;
        }
        frame.awaitsReply = awaitsReply(frame.bytes);
        m_awaited.reset();
        if (frame.awaitsReply) {
            m_awaited = Awaited{frame.seq, frame.bytes, frame.endNs};
        }
    } else if (told.answersAwaited) {
        frame.answers = m_awaited->seq;
        frame.request = std::move(m_awaited->bytes);
        frame.replyNs = frame.endNs - m_awaited->endNs;
        m_awaited.reset();
    }
}

} // namespace listening

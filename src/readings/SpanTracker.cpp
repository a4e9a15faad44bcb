#include "readings/SpanTracker.h"

namespace readings {

SpanTracker::SpanTracker(std::int64_t spanMs, int columns)
    : m_spanMs(spanMs), m_trend(spanMs, columns)
{
}

void SpanTracker::reset(const ReadingsLog& log)
{
    m_directions.clear();
    m_outOfRange = 0;
    m_trend.clear();
    m_tailSeq = m_nextSeq = log.empty()
                                ? log.endSeq()
                                : log.firstAtOrAfter(log.monoAt(log.endSeq() - 1) - m_spanMs + 1);
    follow(log);
}

void SpanTracker::follow(const ReadingsLog& log)
{
    if (m_tailSeq < log.beginSeq() || m_nextSeq > log.endSeq()) {
        // The log let go of readings still in the span (it keeps less than
        // the span) or is another log: nothing to undo from, so start again.
        reset(log);
        return;
    }
    if (m_nextSeq == log.endSeq()) {
        return;
    }
    for (; m_nextSeq < log.endSeq(); ++m_nextSeq) {
        const std::uint16_t raw = log.rawAt(m_nextSeq);
        if (directionInRange(raw)) {
            m_directions.add(raw);
            m_trend.add(log.monoAt(m_nextSeq), raw / 10.0);
        } else {
            ++m_outOfRange;
            m_trend.breakLine();
        }
    }
    // The span is (newest - span, newest].
    const std::int64_t oldest = log.monoAt(m_nextSeq - 1) - m_spanMs + 1;
    while (m_tailSeq < m_nextSeq && log.monoAt(m_tailSeq) < oldest) {
        const std::uint16_t raw = log.rawAt(m_tailSeq);
        if (directionInRange(raw)) {
            m_directions.remove(raw);
        } else {
            --m_outOfRange;
        }
        ++m_tailSeq;
    }
}

} // namespace readings

#pragma once

#include "bus/RequestCore.h"

namespace cli {

// Bytes that come after a request has timed out and before the next one
// goes out are a late reply: the sensor answers more slowly than the
// time-out allows. (One that comes after the next request has gone out
// cannot be told from that request's own reply on RTU, where nothing in a
// frame says which request it answers.) Fed with the request core's
// traffic, it counts them, one for each request given up.
class LateReplies
{
public:
    // Sees one frame or event of the core, in order.
    void see(const bus::Traffic& traffic);
    // A request has ended by timing out, seen by its result rather than by
    // the traffic (the tap is set only while it matters).
    void timedOut()
    {
        m_inFlight = false;
        m_afterTimeout = true;
        m_counted = false;
    }
    // Whether the traffic seen last was a late reply.
    bool lastWasLate() const { return m_lastWasLate; }

    long long count() const { return m_count; }

private:
    bool m_inFlight = false;
    bool m_afterTimeout = false;
    bool m_counted = false;
    bool m_lastWasLate = false;
    long long m_count = 0;
};

} // namespace cli

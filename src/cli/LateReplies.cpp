#include "cli/LateReplies.h"

namespace cli {

void LateReplies::see(const bus::Traffic& traffic)
{
    using Kind = bus::Traffic::Kind;
    m_lastWasLate = false;
    switch (traffic.kind) {
    case Kind::Sent:
        m_inFlight = true;
        m_afterTimeout = false;
        m_counted = false;
        break;
    case Kind::Reply:
    case Kind::Exception:
        m_inFlight = false;
        break;
    case Kind::Damaged:
    case Kind::TimedOut:
        // A reply cut short by the time-out has the rest of it still to come.
        m_inFlight = false;
        m_afterTimeout = true;
        break;
    case Kind::Stray:
        // While a request waits, a frame for another station; after one
        // has been given up, its late reply, in as many pieces as the line
        // gives, counted once.
        if (!m_inFlight && m_afterTimeout) {
            m_lastWasLate = true;
            if (!m_counted) {
                m_counted = true;
                ++m_count;
            }
        }
        break;
    }
}

} // namespace cli

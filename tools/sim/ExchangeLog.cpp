/*
 * Keeps the exchanges in a deque under one mutex, which the adding thread and the readers share.
 * Adding an entry wakes those waiting for a count and then calls the listener; readers get copies.
 */
#include "ExchangeLog.h"

namespace sim {

void ExchangeLog::record(Exchange entry)
{
    std::function<void(const Exchange&)> listener;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that it can run after the lock is released: a listener may then call back into
        // the log, but may also still run once after being replaced.
        listener = m_listener;
        m_entries.push_back(entry);
        if (m_limit != 0 && m_entries.size() > m_limit) {
            m_entries.pop_front();
        }
    }
    m_added.notify_all();
    if (listener) {
        listener(entry);
    }
}

void ExchangeLog::replySent(std::chrono::steady_clock::time_point lastByteAt)
{
    std::lock_guard lock(m_mutex);
    // Searches from the newest entry back, so the reply must be recorded first; without one
    // nothing changes.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->kind == Exchange::Kind::Reply) {
            entry->lastByteAt = lastByteAt;
            return;
        }
    }
}

std::vector<Exchange> ExchangeLog::entries() const
{
    std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

std::vector<Exchange> ExchangeLog::waitFor(std::size_t count,
                                           std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // A `count` above a nonzero limit is never reached and waits out the timeout.
    m_added.wait_for(lock, timeout, [&] { return m_entries.size() >= count; });
    return {m_entries.begin(), m_entries.end()};
}

void ExchangeLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void ExchangeLog::setListener(std::function<void(const Exchange&)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

} // namespace sim

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One entry of what went over the line, as the sensor saw it.
struct Exchange
{
    enum class Kind
    {
        Request,    // a request it acted on (its own address, a broadcast, the address query)
        Reply,      // what it put on the line; empty when a fault kept it silent
        Ignored,    // bytes it heard but did not act on; the note says why
        Abandoned,  // the rest of a reply that nobody took off the line
        Connection, // served over TCP: a client came or went; the note says who and why
    };

    Kind kind = Kind::Request;
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point at;
    std::string note;
    // Replies only: when the last byte went to the line, so a reader can time
    // its side from there. Unset when no reply went out whole.
    std::optional<std::chrono::steady_clock::time_point> lastByteAt{};
    // Replies only: when bytes from the other side first came in while this
    // reply was still going out, which on a two-wire line spoils both.
    std::optional<std::chrono::steady_clock::time_point> talkedOverAt{};
};

// The entries of a sensor that serves over TCP, safe to read from any thread
// while the sensor's thread adds to them.
class ExchangeLog
{
public:
    // Long runs keep only the newest `limit` entries; 0 keeps all.
    explicit ExchangeLog(std::size_t limit) : m_limit(limit) {}

    // The listener, if any, sees the entry once it is in, outside the lock.
    void record(Exchange entry);
    // Sets when the last reply's last byte went out.
    void replySent(std::chrono::steady_clock::time_point lastByteAt);

    std::vector<Exchange> entries() const;
    // Waits until at least `count` entries are in or `timeout` passes, and
    // returns them either way.
    std::vector<Exchange> waitFor(std::size_t count, std::chrono::milliseconds timeout) const;
    void clear();
    void setListener(std::function<void(const Exchange&)> listener);

private:
    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_added;
    std::deque<Exchange> m_entries;
    std::function<void(const Exchange&)> m_listener;
};

} // namespace sim

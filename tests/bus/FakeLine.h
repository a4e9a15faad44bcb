#pragma once

#include "bus/Line.h"
#include "support/HexBytes.h"

#include <optional>
#include <string>
#include <vector>

// A line under the test's hand, with a clock of its own: it records what its
// user sends, asks and hints, and hands over bytes, wakes and a loss when the
// test says so, each at the moment the test gives.
class FakeLine : public bus::Line
{
public:
    using TimePoint = bus::LineClock::time_point;

    explicit FakeLine(int baud) : m_baud(baud) {}

    // An arbitrary start, far from the clock's epoch.
    TimePoint now = TimePoint(std::chrono::hours(1000));
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<TimePoint> sentAt;
    std::optional<TimePoint> wake;
    std::vector<std::size_t> hints;
    int discards = 0;

    void setUser(bus::LineUser* user) override { m_user = user; }
    TimePoint send(std::span<const std::uint8_t> frame) override
    {
        sent.emplace_back(frame.begin(), frame.end());
        sentAt.push_back(now);
        return now;
    }
    void wakeAt(TimePoint at) override { wake = at; }
    void cancelWake() override { wake.reset(); }
    void expectBytes(std::size_t bytes) override { hints.push_back(bytes); }
    void discardInput() override { ++discards; }
    int characterRate() const override { return m_baud; }

    // Moves the clock on to `until`, waking the user at every moment it asks
    // for on the way, at that moment.
    void runUntil(TimePoint until)
    {
        while (m_user != nullptr && wake && *wake <= until) {
            now = std::max(now, *wake);
            wake.reset();
            m_user->wake(now);
        }
        now = std::max(now, until);
    }
    // Hands `bytes` (hex) over as read at `at`, after the wakes due before.
    void arrive(const std::string& bytes, TimePoint at)
    {
        runUntil(at);
        m_user->bytesArrived(hex(bytes), at);
    }
    void lose(const std::string& why) { m_user->lineLost(why); }

private:
    int m_baud;
    bus::LineUser* m_user = nullptr;
};

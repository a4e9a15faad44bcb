#pragma once

#include "link/RequestFrame.h"
#include "stations/Exchange.h"
#include "stations/RoundSettings.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace stations {

using TimePoint = std::chrono::steady_clock::time_point;

// What the round knows of one station.
struct StationTally
{
    int station = 0;
    // The registers of its last reply, in order; empty before the first.
    std::vector<std::uint16_t> registers;
    std::optional<TimePoint> lastReadingAt; // when `registers` came
    std::int64_t replies = 0;
    std::int64_t timeouts = 0;
    std::int64_t damaged = 0; // bad CRC, cut short or noise in its turn
    std::int64_t exceptions = 0;
    std::uint8_t lastException = 0;
    int silentInRow = 0; // time-outs since it last answered
    bool offline = false;

    // The first register in degrees, as the main window shows it: tenths.
    std::optional<double> direction() const;
};

// What a settled exchange changed about its station.
enum class StationChange
{
    None,
    WentOffline, // its third time-out in a row: "离线"
    CameBack,    // an offline station answered
};

// Polls a list of stations in turn, one request in flight, and keeps the
// tally of each. It never touches the line: the caller asks which station
// is next and when (`upcoming`), takes the turn when that moment comes
// (`begin`), sends the frame through the request core, and tells the round
// how the exchange ended (`settle`). Times are the caller's clock.
//
// A cycle asks every station once, in the list's order. A station silent
// three times in a row goes offline and is asked only in every tenth cycle
// after the one it was last asked in, until it answers (an exception is an
// answer too); a damaged reply neither lengthens its silence nor brings it
// back, since nobody can say who sent it. So a dead station costs the others
// one time-out in ten cycles.
class PollingRound
{
public:
    static constexpr int kSilencesToOffline = 3;
    static constexpr int kOfflineEvery = 10;

    struct Turn
    {
        int station = 0;
        // Not before this moment; the request core then waits for the line to
        // be quiet, as for any request.
        TimePoint notBefore;
        rtu::RequestFrame frame{};
    };

    // The first cycle may start at `start`. An empty station list polls
    // nothing.
    PollingRound(RoundSettings settings, TimePoint start);

    // The next turn; nothing while an exchange is in flight.
    std::optional<Turn> upcoming() const;
    // Takes the next turn when `now` has reached it: its station is then in
    // flight until settled. Nothing while one is in flight, or too early.
    std::optional<Turn> begin(TimePoint now);
    // Counts how the exchange in flight ended; does nothing when none is.
    StationChange settle(const Exchange& exchange, TimePoint now);
    // Forgets the exchange in flight uncounted (the line was lost, or handed
    // over): the same station's turn comes again.
    void cancel();

    std::optional<int> inFlight() const;
    const RoundSettings& settings() const { return m_settings; }
    // In the list's order.
    const std::vector<StationTally>& tallies() const { return m_tallies; }
    const StationTally* tally(int station) const;
    // The cycle under way (or the next to start), counted from 0.
    std::int64_t cycle() const { return m_cycle; }
    // From the start of the cycle before to the start of the one under way.
    std::optional<std::chrono::nanoseconds> lastCycleTime() const { return m_lastCycleTime; }

private:
    struct Place
    {
        std::int64_t cycle = 0;
        std::size_t index = 0;
        TimePoint notBefore;
    };

    std::optional<Place> nextPlace() const;
    bool asksIn(std::size_t index, std::int64_t cycle) const;
    void answeredBy(StationTally& tally, StationChange& change);
    bool takeRegisters(StationTally& tally, std::span<const std::uint8_t> reply) const;

    RoundSettings m_settings;
    std::vector<StationTally> m_tallies;
    std::vector<std::int64_t> m_askedInCycle; // per station; -1 before its first turn
    std::int64_t m_cycle = 0;
    std::size_t m_position = 0;  // the first station of m_cycle not yet asked
    bool m_cycleStarted = false; // m_cycle has asked someone
    TimePoint m_cycleStart;      // when m_cycle started, or may start
    TimePoint m_lastSettled;     // the last exchange's end, or the start
    std::optional<std::size_t> m_inFlight;
    std::int64_t m_inFlightAskedBefore = -1;
    std::optional<std::chrono::nanoseconds> m_lastCycleTime;
};

} // namespace stations

/*
 * Decides whose turn it is on the line and keeps the counts for each station. nextPlace searches
 * forward from the current position without changing anything; upcoming only reports what it
 * finds, while begin commits it to the round's state. From then on nextPlace finds nothing until
 * settle or cancel clears the request in flight. settle sorts the outcome into the tally and moves
 * a station offline or back, which in turn changes what the next search passes over.
 */
#include "stations/PollingRound.h"

#include <algorithm>

namespace stations {

// Takes the first register as tenths: 300 gives 30.0. Before the first good reply there is no
// reading, which is not the same as zero.
std::optional<double> StationTally::direction() const
{
    if (registers.empty()) {
        return std::nullopt;
    }
    return registers.front() / 10.0;
}

PollingRound::PollingRound(RoundSettings settings, TimePoint start)
    : m_settings(std::move(settings)), m_askedInCycle(m_settings.stations.size(), -1),
      m_cycleStart(start), m_lastSettled(start)
{
    // m_tallies and m_askedInCycle are both in the order of the station list, so one index serves
    // both.
    m_tallies.reserve(m_settings.stations.size());
    for (const int station : m_settings.stations) {
        StationTally tally;
        tally.station = station;
        tally.registers.reserve(m_settings.count);
        m_tallies.push_back(std::move(tally));
    }
}

// An offline station last asked in cycle 7 is passed over in cycles 8 to 16 and asked again in
// cycle 17.
bool PollingRound::asksIn(std::size_t index, std::int64_t cycle) const
{
    return !m_tallies[index].offline || cycle - m_askedInCycle[index] >= kOfflineEvery;
}

std::optional<PollingRound::Place> PollingRound::nextPlace() const
{
    if (m_inFlight || m_tallies.empty()) {
        return std::nullopt;
    }
    // The search runs on copies, so upcoming can be called any number of times and begin still
    // finds the same place.
    std::int64_t cycle = m_cycle;
    std::size_t from = m_position;
    bool started = m_cycleStarted;
    TimePoint cycleStart = m_cycleStart;
    // An offline station is due at the latest ten cycles after it was last
    // asked, so eleven passes always find a turn.
    for (int pass = 0; pass <= kOfflineEvery; ++pass) {
        for (std::size_t i = from; i < m_tallies.size(); ++i) {
            if (asksIn(i, cycle)) {
                // Within a cycle that has started, a turn waits only for the last exchange to end;
                // the first turn of a cycle also waits for the cycle's start.
                const TimePoint notBefore =
                    started ? m_lastSettled : std::max(cycleStart, m_lastSettled);
                return Place{cycle, i, notBefore};
            }
        }
        // A cycle that asks nobody starts when it may, as if it had.
        if (!started) {
            cycleStart = std::max(cycleStart, m_lastSettled);
        }
        // With a cycle of 1000 ms, each cycle passed over moves the earliest start on by another
        // 1000 ms, so a list of offline stations is not asked in a rush.
        cycleStart += m_settings.cycle;
        ++cycle;
        from = 0;
        started = false;
    }
    return std::nullopt;
}

std::optional<PollingRound::Turn> PollingRound::upcoming() const
{
    const auto place = nextPlace();
    if (!place) {
        return std::nullopt;
    }
    const std::uint8_t station = static_cast<std::uint8_t>(m_tallies[place->index].station);
    return Turn{station, place->notBefore,
                rtu::queryFrame(station, m_settings.function, m_settings.start, m_settings.count)};
}

std::optional<PollingRound::Turn> PollingRound::begin(TimePoint now)
{
    const auto place = nextPlace();
    if (!place || now < place->notBefore) {
        return std::nullopt;
    }
    if (place->cycle != m_cycle || !m_cycleStarted) {
        if (m_cycleStarted) {
            // Measured between cycles that really asked someone, so it also spans any skipped in
            // between.
            m_lastCycleTime = now - m_cycleStart;
        }
        m_cycle = place->cycle;
        // The actual start is kept, not the planned one: a late cycle shifts those after it
        // instead of leaving a backlog to catch up.
        m_cycleStart = now;
        m_cycleStarted = true;
    }
    m_position = place->index + 1;
    m_inFlight = place->index;
    // Kept so that cancel can undo the line below; otherwise an offline station whose request was
    // dropped would wait ten more cycles.
    m_inFlightAskedBefore = m_askedInCycle[place->index];
    m_askedInCycle[place->index] = m_cycle;
    const std::uint8_t station = static_cast<std::uint8_t>(m_tallies[place->index].station);
    return Turn{station, place->notBefore,
                rtu::queryFrame(station, m_settings.function, m_settings.start, m_settings.count)};
}

void PollingRound::cancel()
{
    if (!m_inFlight) {
        return;
    }
    // Stepping back to the same index makes nextPlace find this station first. m_lastSettled stays
    // as it was, since no exchange ended.
    m_position = *m_inFlight;
    m_askedInCycle[*m_inFlight] = m_inFlightAskedBefore;
    m_inFlight.reset();
}

std::optional<int> PollingRound::inFlight() const
{
    if (!m_inFlight) {
        return std::nullopt;
    }
    return m_tallies[*m_inFlight].station;
}

const StationTally* PollingRound::tally(int station) const
{
    const auto found = std::find_if(m_tallies.begin(), m_tallies.end(),
                                    [station](const auto& t) { return t.station == station; });
    return found == m_tallies.end() ? nullptr : &*found;
}

bool PollingRound::takeRegisters(StationTally& tally, std::span<const std::uint8_t> reply) const
{
    const std::size_t count = m_settings.count;
    // Station, function, byte count and two CRC bytes make five, plus two per register: a reply
    // with 2 registers has 9 bytes. All checks come before the old registers are cleared, so a
    // refused reply leaves the last reading in place.
    if (reply.size() != 5 + 2 * count || reply[0] != tally.station ||
        reply[1] != m_settings.function || reply[2] != 2 * count) {
        return false;
    }
    tally.registers.clear();
    for (std::size_t i = 0; i < count; ++i) {
        // High byte first on the wire.
        tally.registers.push_back(
            static_cast<std::uint16_t>(reply[3 + 2 * i] << 8 | reply[4 + 2 * i]));
    }
    return true;
}

// Shared by good replies and exceptions, since either proves the station is there. It sets
// `change` only when the station was offline.
void PollingRound::answeredBy(StationTally& tally, StationChange& change)
{
    tally.silentInRow = 0;
    if (tally.offline) {
        tally.offline = false;
        change = StationChange::CameBack;
    }
}

StationChange PollingRound::settle(const Exchange& exchange, TimePoint now)
{
    if (!m_inFlight) {
        return StationChange::None;
    }
    StationTally& tally = m_tallies[*m_inFlight];
    // Cleared before the outcome is looked at, so every outcome frees the round for its next turn.
    // `tally` refers into m_tallies and stays valid.
    m_inFlight.reset();
    m_lastSettled = now;
    StationChange change = StationChange::None;
    switch (exchange.outcome) {
    case Outcome::Answered:
        // The request core checks a reply against its request; one that still
        // carries other registers than were asked for counts as damaged.
        if (!takeRegisters(tally, exchange.reply)) {
            ++tally.damaged;
            break;
        }
        ++tally.replies;
        tally.lastReadingAt = now;
        answeredBy(tally, change);
        break;
    case Outcome::Exception:
        ++tally.exceptions;
        tally.lastException = exchange.exceptionCode;
        answeredBy(tally, change);
        break;
    case Outcome::Damaged:
        ++tally.damaged;
        break;
    case Outcome::TimedOut:
        ++tally.timeouts;
        // The count goes on rising while the station is offline, but the change is reported once,
        // at the third silence.
        if (++tally.silentInRow >= kSilencesToOffline && !tally.offline) {
            tally.offline = true;
            change = StationChange::WentOffline;
        }
        break;
    }
    return change;
}

} // namespace stations

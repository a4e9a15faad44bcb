#pragma once

#include "cli/CommandContext.h"
#include "scan/AllRatesWalk.h"
#include "scan/ScanRange.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// scan: asks register 0 of every station of the range once, lowest first,
// one request at a time, walked as the window's search walks it and with
// its time-out: each station's counts from the moment its request is
// written, so a silent station costs the time-out and no more. Lists every
// station that answers: with its direction, an exception, or a damaged
// reply (something is there). Silence and replies from other stations count
// as nobody there; so does a reply that comes after its station's time-out,
// which is said, with the advice to allow more time. With --all-rates the
// range is asked at 4800, 9600, 14400 and 19200 baud in turn, each station
// listed with the rate it answered at.
class Scan
{
public:
    // Sets the line to another rate; why not, when it cannot be.
    using RateSwitch = std::function<std::optional<std::string>(int rate)>;

    explicit Scan(const CommandContext& context);

    // For --all-rates: how the line is set from one rate to the next.
    void setRateSwitch(RateSwitch rateSwitch) { m_rateSwitch = std::move(rateSwitch); }

    void start();
    // Ctrl-C: what was found so far.
    void interrupt();
    // The output failed (already told): the scan ends with `exitCode`.
    void abandon(int exitCode);
    // The request core's traffic while the scan runs.
    void see(const bus::Traffic& traffic);

private:
    void next();
    void handle(int station, const bus::Result& result);
    void progress();
    void clearProgress();
    void finish();

    const CommandContext& m_context;
    // A scan at one rate is the walk over that rate alone.
    scan::AllRatesWalk m_walk;
    RateSwitch m_rateSwitch;
    int m_rate;
    std::chrono::milliseconds m_timeout;
    std::chrono::steady_clock::time_point m_askedAt;
    std::optional<int> m_lastSilent;
    bool m_terminal;
    bool m_barShown = false;
    bool m_done = false;
    bool m_interrupted = false;
    int m_abandonedWith = 0;
    std::vector<scan::FoundAt> m_found;
    std::vector<int> m_late;
};

} // namespace cli

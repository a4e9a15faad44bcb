#pragma once

#include "cli/CommandContext.h"
#include "scan/ScanRange.h"

#include <chrono>
#include <optional>
#include <vector>

namespace cli {

// scan: asks register 0 of every station of the range once, lowest first,
// one request at a time, walked as the window's search walks it and with
// its time-out: each station's counts from the moment its request is
// written, so a silent station costs the time-out and no more. Lists every
// station that answers: with its direction, an exception, or a damaged
// reply (something is there). Silence and replies from other stations count
// as nobody there; so does a reply that comes after its station's time-out,
// which is said, with the advice to allow more time.
class Scan
{
public:
    explicit Scan(const CommandContext& context);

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
    scan::ScanWalk m_walk;
    std::chrono::milliseconds m_timeout;
    std::chrono::steady_clock::time_point m_askedAt;
    std::optional<int> m_lastSilent;
    bool m_terminal;
    bool m_barShown = false;
    bool m_done = false;
    bool m_interrupted = false;
    int m_abandonedWith = 0;
    std::vector<int> m_found;
    std::vector<int> m_late;
};

} // namespace cli

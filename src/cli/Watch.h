#pragma once

#include "cli/CommandContext.h"
#include "cli/FieldLine.h"
#include "cli/Loop.h"
#include "cli/Measurement.h"
#include "cli/TimeStamps.h"
#include "readings/CircularStats.h"
#include "util/DurationPercentiles.h"

#include <array>
#include <string>

namespace cli {

// watch: a request every --interval-ms on a fixed cadence, one line for
// each, and a summary on standard error at the end. A poll allocates nothing
// once its buffers have grown: the request's result, the reading, the line
// and the sums are kept from one poll to the next.
class Watch
{
public:
    Watch(Loop& loop, const CommandContext& context);

    void start();
    // No request after the one in flight; the summary once the line is quiet.
    void stop();
    // Ctrl-C: the request in flight is dropped, and not counted.
    void interrupt();
    // The output failed (already told): no more requests, the summary, and
    // the program ends with `exitCode`.
    void abandon(int exitCode);

private:
    void onTick();
    void send();
    void handle(const bus::Result& result);
    void count(const bus::Result& result, const Measurement& m);
    void print(const bus::Result& result, const Measurement& m);
    void printText(const bus::Result& result, const Measurement& m, const std::string& time);
    void addDirection(double degrees);
    void sumNewDirections();
    void finish();
    void summarize() const;

    const CommandContext& m_context;
    rtu::RequestFrame m_frame{};
    Loop::Timer m_tick; // the cadence
    Loop::Timer m_end;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_portFailed = false;
    bool m_lateTapSet = false;
    int m_abandonedWith = 0; // the exit code of a run cut short, or 0
    long long m_requests = 0;
    long long m_inFlightSeq = 0;
    long long m_inFlightSentAt = 0; // ms since the epoch
    // The frames that went out, and what came of them.
    long long m_sent = 0;
    long long m_answered = 0; // in range and out of it
    long long m_outOfRange = 0;
    long long m_damaged = 0;
    long long m_badReplies = 0;
    long long m_exceptions = 0;
    long long m_timeouts = 0;
    util::DurationPercentiles m_replyTimes;
    readings::DirectionSums m_directions;
    std::array<double, 64> m_newDirections{};
    std::size_t m_newCount = 0;
    TimeStamps m_times;
    std::string m_line;
    FieldLine m_record;
};

} // namespace cli

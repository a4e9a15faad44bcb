#pragma once

#include "bus/Line.h"
#include "cli/CommandLine.h"
#include "cli/FieldLine.h"
#include "cli/Loop.h"
#include "cli/Printer.h"
#include "cli/Report.h"
#include "cli/TimeStamps.h"
#include "listening/ListeningSession.h"

#include <functional>

class QSerialPort;

namespace cli {

// listen: hears a line on which another master (a PLC, a data logger)
// talks to the stations, and sends nothing. Every byte read is cut into
// frames of both sides by the listening framer, each printed once it is
// settled, with its side, meaning, CRC, and reply time or 无应答; at the end
// (--duration, Ctrl-C or SIGTERM, or the line gone) the counts go to
// standard error. Nothing here writes to the port, which the program opens
// for reading only.
class Listen final : private bus::LineUser
{
public:
    Listen(Loop& loop, bus::Line& line, const Invocation& invocation, Printer& printer,
           Report& report, std::function<void(int)> finish);
    ~Listen();
    Listen(const Listen&) = delete;
    Listen& operator=(const Listen&) = delete;

    void start();
    // The end: what is still open or held is printed, then the summary.
    void stop();
    // The output failed (already told): the summary, and the program ends
    // with `exitCode`.
    void abandon(int exitCode);

private:
    void bytesArrived(std::span<const std::uint8_t> bytes,
                      bus::LineClock::time_point readAt) override;
    void lineLost(const std::string& why) override;
    void wake(bus::LineClock::time_point now) override;

    void printSettled();
    void print(const listening::HeardFrame& frame);
    void askWake();
    void finish(int exitCode);
    void summarize() const;

    bus::Line& m_line;
    const Invocation& m_invocation;
    Printer& m_printer;
    Report& m_report;
    std::function<void(int)> m_finish;
    Loop::Timer m_end;
    listening::ListeningSession m_session;
    std::int64_t m_startNs = 0;
    std::int64_t m_epochOffsetNs = 0; // wall clock minus steady clock
    TimeStamps m_times;
    bool m_done = false;
};

// Runs listen on the open port until it ends; returns the exit code.
// `tellOutputFailure` says that the output could not be written.
int listen(const Invocation& invocation, Loop& loop, QSerialPort& port, Printer& printer,
           Report& report, const std::function<void()>& tellOutputFailure);

} // namespace cli

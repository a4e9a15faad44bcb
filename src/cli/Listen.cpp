/*
 * Prints the frames heard between another master and its stations, then a summary. Bytes and
 * wake-ups from the line go into the listening session; after each, the frames it has settled are
 * printed and the line is asked to wake at the session's next deadline. A stop, an elapsed
 * duration, a lost line or a failed output ends the run, with m_done keeping later events out, and
 * an exit code goes to the finish callback, which leaves the loop.
 */
#include "cli/Listen.h"

#include "cli/PortLine.h"
#include "cli/StopSignal.h"
#include "link/HexText.h"
#include "listening/FrameRow.h"

#include <chrono>

namespace cli {

namespace {

using listening::HeardFrame;
using listening::Side;

std::int64_t nanosecondsOf(bus::LineClock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

std::string_view sideName(Side side)
{
    switch (side) {
    case Side::Request:
        return "request";
    case Side::Reply:
        return "reply";
    case Side::Unknown:
        break;
    }
    return "unknown";
}

// Widens each byte to long long, so that it is written as a number. The column count stays 0, as
// the result goes into the JSON summary and not into a CSV row.
Values members(const std::vector<std::uint8_t>& items)
{
    Values values;
    for (const std::uint8_t item : items) {
        values.values.push_back(item);
    }
    return values;
}

} // namespace

Listen::Listen(Loop& loop, bus::Line& line, const Invocation& invocation, Printer& printer,
               Report& report, std::function<void(int)> finish)
    : m_line(line), m_invocation(invocation), m_printer(printer), m_report(report),
      m_finish(std::move(finish)), m_end(loop, [this] { stop(); }), m_session(invocation.baud)
{
}

Listen::~Listen()
{
    // The line was given a plain pointer to this object, so it must outlive it and be told to drop
    // it. listen() sees to the order by creating the line first.
    m_line.setUser(nullptr);
}

void Listen::start()
{
    const auto steady = bus::LineClock::now();
    m_startNs = nanosecondsOf(steady);
    // Taken once, so setting the wall clock while listening does not shift later stamps: they keep
    // the steady clock's spacing.
    m_epochOffsetNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() -
                      m_startNs;
    // Comes after both times are set, since printing a frame needs them.
    m_line.setUser(this);
    if (m_invocation.duration) {
        m_end.start(*m_invocation.duration);
    }
}

void Listen::bytesArrived(std::span<const std::uint8_t> bytes, bus::LineClock::time_point readAt)
{
    if (m_done) {
        return;
    }
    m_session.received(bytes, nanosecondsOf(readAt));
    printSettled();
    askWake();
}

void Listen::wake(bus::LineClock::time_point now)
{
    if (m_done) {
        return;
    }
    m_session.poll(nanosecondsOf(now));
    printSettled();
    askWake();
}

// Does not go through finish(): a lost line is a failure even after frames were heard, and the
// report of an empty line must not be added to it. Held frames are printed first, then come the
// summary and the reason.
void Listen::lineLost(const std::string& why)
{
    if (m_done) {
        return;
    }
    for (const HeardFrame& frame : m_session.finish()) {
        print(frame);
    }
    m_done = true;
    m_end.stop();
    m_line.cancelWake();
    m_printer.flush();
    summarize();
    m_report.failure({"port_lost", "串口 " + m_invocation.port, why, kPortUnavailable});
    m_finish(kPortUnavailable);
}

// New bytes can move the deadline, so it is asked for again after each event. Without the wake, a
// frame ended by silence would not be printed until more bytes came.
void Listen::askWake()
{
    if (const auto deadline = m_session.deadlineNs()) {
        m_line.wakeAt(bus::LineClock::time_point(std::chrono::nanoseconds(*deadline)));
    } else {
        m_line.cancelWake();
    }
}

void Listen::printSettled()
{
    for (const HeardFrame& frame : m_session.take()) {
        print(frame);
    }
}

void Listen::print(const HeardFrame& frame)
{
    const listening::FrameRow row = listening::frameRow(frame);
    // The stamp is the frame's end, cut to whole milliseconds, while t_ms below counts to its
    // start: one that starts 12,340,000 ns after m_startNs gets 12.340.
    const long long epochMs = (frame.endNs + m_epochOffsetNs) / 1'000'000;
    const std::string& time = m_times.at(epochMs);
    const bool request = frame.side == Side::Request;
    const FieldLine line{
        {"time", time},
        {"t_ms", Fixed{static_cast<double>(frame.startNs - m_startNs) / 1e6, 3}},
        {"seq", static_cast<long long>(frame.seq)},
        {"side", std::string(sideName(frame.side))},
        {"hex", row.hex},
        {"meaning", row.meaning},
        {"crc", row.crc},
        {"crc_ok", frame.crcCorrect},
        {"answers", frame.answers == HeardFrame::kNone
                        ? Value()
                        : Value(static_cast<long long>(frame.answers))},
        {"reply_ms",
         frame.replyNs >= 0 ? Value(Fixed{static_cast<double>(frame.replyNs) / 1e6, 3}) : Value()},
        {"unanswered", request ? Value(frame.unanswered) : Value()},
    };
    // Skips the 11 characters of date and separator and takes the 12 of a time such as
    // 09:18:28.123. A stamp shorter than 11 characters would make substr throw.
    std::string text = time.substr(11, 12) + "  " + row.side + "  " + row.hex + "  " + row.meaning;
    if (!row.crc.empty()) {
        text += "；CRC " + row.crc;
    }
    // For an unanswered request replyMs holds wording and not a figure, so no unit follows it.
    if (frame.unanswered) {
        text += "；" + row.replyMs;
    } else if (!row.replyMs.empty()) {
        text += "；" + row.replyMs + " ms";
    }
    m_printer.print(line, text + "\n");
}

void Listen::stop()
{
    if (m_done) {
        return;
    }
    for (const HeardFrame& frame : m_session.finish()) {
        print(frame);
    }
    finish(kDone);
}

// Unlike stop(), this leaves the frames still held in the session unprinted.
void Listen::abandon(int exitCode)
{
    if (m_done) {
        return;
    }
    finish(exitCode);
}

void Listen::finish(int exitCode)
{
    m_done = true;
    m_end.stop();
    m_line.cancelWake();
    // The frames first, when both go to the same place.
    m_printer.flush();
    summarize();
    // Only a normal end is turned into kNoValidReply; the code of a failed output is kept even
    // when nothing was heard.
    if (exitCode == kDone && m_session.counts().frames == 0) {
        m_report.failure({"nothing_heard", "串口 " + m_invocation.port,
                          "没有听到任何报文（请检查接线，以及 --baud 是否与线路上的相同）",
                          kNoValidReply});
        exitCode = kNoValidReply;
    }
    m_finish(exitCode);
}

void Listen::summarize() const
{
    const listening::TallyCounts c = m_session.counts();
    const double seconds =
        static_cast<double>(nanosecondsOf(bus::LineClock::now()) - m_startNs) / 1e9;
    if (m_printer.format() == Format::Json) {
        // Gives milliseconds with three decimals, 12,340,000 ns as 12.340, or an empty value when
        // there is no figure.
        const auto ms = [](const std::optional<std::int64_t>& ns) {
            return ns ? Value(Fixed{static_cast<double>(*ns) / 1e6, 3}) : Value();
        };
        // Absent figures are left out.
        const FieldLine record{{"summary", std::string("listen")},
                               {"seconds", Fixed{seconds, 1}},
                               {"frames", static_cast<long long>(c.frames)},
                               {"requests", static_cast<long long>(c.requests)},
                               {"replies", static_cast<long long>(c.replies)},
                               {"unknown", static_cast<long long>(c.unknown)},
                               {"unpaired_replies", static_cast<long long>(c.unpairedReplies)},
                               {"bad_crc", static_cast<long long>(c.badCrc())},
                               {"bad_crc_requests", static_cast<long long>(c.badCrcRequests)},
                               {"bad_crc_replies", static_cast<long long>(c.badCrcReplies)},
                               {"exceptions", static_cast<long long>(c.exceptions)},
                               {"unanswered", static_cast<long long>(c.unanswered)},
                               {"reply_ms_median", ms(c.medianReplyNs)},
                               {"reply_ms_p99", ms(c.p99ReplyNs)},
                               {"stations", members(c.stations)},
                               {"functions", members(c.functions)}};
        say(jsonLine(record));
        return;
    }
    say("监听 " + fixedText(seconds, 1) + " 秒：" + listening::tallyText(c) + "\n");
}

int listen(const Invocation& invocation, Loop& loop, QSerialPort& port, Printer& printer,
           Report& report, const std::function<void()>& tellOutputFailure)
{
    const std::unique_ptr<bus::Line> line = portLine(loop, port, invocation.baud);
    int exitCode = kDone;
    bool finished = false;
    Listen listening(loop, *line, invocation, printer, report, [&](int code) {
        // The first code stands: a second call neither replaces it nor leaves the loop again.
        if (!finished) {
            finished = true;
            exitCode = code;
            loop.exit(code);
        }
    });
    const StopSignal stop(loop, [&] { listening.stop(); });
    printer.onFailure([&] {
        tellOutputFailure();
        listening.abandon(kOutputFailed);
    });
    // Started from the loop, so that finishing always finds it running.
    loop.post([&] { listening.start(); });
    loop.run();
    // The code is the one the callback stored; what run() returns is not used.
    return exitCode;
}

} // namespace cli

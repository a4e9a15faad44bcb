/*
 * Sends the same request at a steady interval, tallies and prints what comes of each, and ends
 * with a summary and an exit code. A timer tick goes through send() to the engine, whose result
 * comes back in handle() and on to count() and print(). m_stopping bars new requests; finish()
 * then runs from handle() if a request is still out, or from stop() if the engine is idle. The
 * number and sending time of the request in flight are single members, which works only because
 * ticks are skipped while the engine is busy.
 */
#include "cli/Watch.h"

#include "link/HexText.h"

#include <charconv>

namespace cli {

namespace {

using bus::Outcome;
using bus::Result;

// A text field assigned in place: a line's strings keep their room from one
// poll to the next.
void setText(Value& value, std::string_view text)
{
    if (auto* held = std::get_if<std::string>(&value)) {
        held->assign(text);
    } else {
        // Reached when the field last held no string, as exception_name does after a poll without
        // an exception.
        value = std::string(text);
    }
}

} // namespace

Watch::Watch(Loop& loop, const CommandContext& context)
    : m_context(context), m_tick(loop, [this] { onTick(); }), m_end(loop, [this] { stop(); })
{
    m_line.reserve(256);
    // print() fills these fields by position, so their order must match its indices: 3 is the
    // direction, 5 and 6 the exception. The registers, at 7, exist only when more than one is
    // read, and print() tests the same condition before it touches that place.
    m_record = {{"time", std::string()}, {"seq", 0LL},     {"status", std::string()},
                {"direction", {}},       {"reply_ms", {}}, {"exception", {}},
                {"exception_name", {}}};
    if (context.invocation.registers > 1) {
        Values registers{{}, context.invocation.registers};
        registers.values.reserve(static_cast<std::size_t>(context.invocation.registers));
        m_record.push_back({"registers", std::move(registers)});
    }
}

void Watch::start()
{
    // One frame serves the whole run: send() hands it to the engine each time, and handle()
    // measures each result against it.
    m_frame = m_context.measurement(m_context.invocation.station, m_context.invocation.registers);
    if (m_context.invocation.duration) {
        m_end.start(*m_context.invocation.duration);
    }
    // The first request at once; the timer keeps the cadence from here
    // without drifting, whatever the replies take.
    m_tick.startEvery(m_context.invocation.interval);
    send();
}

void Watch::stop()
{
    // Set first, so that handle() sees it and calls finish() when a request is still out. This can
    // be reached more than once, for example when the duration runs out after the count was met;
    // finish() does its work only the first time.
    m_stopping = true;
    m_tick.stop();
    m_end.stop();
    if (!m_context.engine.busy()) {
        finish();
    }
}

void Watch::interrupt()
{
    // Cancelled before stop(), which would otherwise find the engine busy and leave the ending to
    // a reply still awaited.
    m_context.engine.cancel();
    stop();
}

void Watch::abandon(int exitCode)
{
    // Stored before interrupt(), which can run finish() straight away, where the code is read.
    m_abandonedWith = exitCode;
    interrupt();
}

void Watch::onTick()
{
    // A tick that falls during a request is dropped, not queued, and uses up no number: at an
    // interval of 50 ms, a reply that takes 120 ms lets the ticks at 50 and 100 pass, and the next
    // request goes out at 150.
    if (m_stopping || m_context.engine.busy()) {
        return;
    }
    send();
}

void Watch::send()
{
    // The tap that looks for a late reply is wanted only between a request
    // given up and the next one: a poll that goes well pays nothing for it.
    if (m_lateTapSet) {
        m_context.engine.setTap({});
        m_lateTapSet = false;
    }
    ++m_requests;
    // One request is in flight at a time: its number and time wait here,
    // and the call back holds only `this`, which needs no allocation.
    m_inFlightSeq = m_requests;
    // Wall-clock time taken just before the request goes out: the line printed later shows when it
    // was sent, not when the reply came.
    m_inFlightSentAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    m_context.engine.start(m_context.request(m_frame),
                           [this](const Result& result) { handle(result); });
    // With a count of 3, the third request sets m_stopping while it is in flight, so handle()
    // still counts and prints it before calling finish().
    if (m_context.invocation.count && m_requests >= *m_context.invocation.count) {
        m_stopping = true;
        m_tick.stop();
    }
}

void Watch::handle(const Result& result)
{
    const Measurement m = measure(result, m_frame, m_context.invocation.registers);
    count(result, m);
    print(result, m);
    if (m.status == Status::Timeout || result.outcome == Outcome::Damaged) {
        m_context.late.timedOut();
        // Under -v the engine's tap is left as it is, and m_lateTapSet stays false so that send()
        // does not clear it either.
        if (!m_context.invocation.verbose) {
            m_context.engine.setTap(m_context.lateTap);
            m_lateTapSet = true;
        }
    }
    if (result.outcome == Outcome::PortFailed) {
        m_context.report.failure(requestFailure(m_context, result, {}));
        // Set before stop(), which may go straight to finish(), where the flag picks the exit
        // code.
        m_portFailed = true;
        stop();
        return;
    }
    if (m_stopping) {
        finish();
    }
}

void Watch::count(const Result& result, const Measurement& m)
{
    // Attempts before the last were given up on: damaged or silent.
    for (std::size_t i = 0; i + 1 < result.attempts.size(); ++i) {
        // A request damaged once, then silent, then answered adds 3 to m_sent and 1 each to
        // m_damaged, m_timeouts and m_answered. The last attempt is counted below, by its status.
        ++m_sent;
        ++(result.attempts[i] == Outcome::Damaged ? m_damaged : m_timeouts);
    }
    // A request that failed on the port may never have gone out.
    if (!result.attempts.empty() && m.status != Status::PortError) {
        ++m_sent;
    }
    switch (m.status) {
    case Status::Ok:
    case Status::OutOfRange:
        // A reading out of range is still a reply: its reply time goes into the percentiles, but
        // it adds no direction.
        ++m_answered;
        m_replyTimes.add(result.replyTime.count());
        if (m.status == Status::Ok) {
            addDirection(m.reading.degrees());
        } else {
            ++m_outOfRange;
        }
        break;
    case Status::Exception:
        ++m_exceptions;
        break;
    case Status::BadCrc:
        ++m_damaged;
        break;
    case Status::BadReply:
        ++m_badReplies;
        break;
    case Status::Timeout:
        ++m_timeouts;
        break;
    case Status::PortError:
        break;
    }
}

void Watch::print(const Result& result, const Measurement& m)
{
    const Invocation& inv = m_context.invocation;
    const std::string& time = m_times.at(m_inFlightSentAt);
    if (m_context.printer.format() == Format::Text) {
        printText(result, m, time);
        return;
    }
    FieldLine& record = m_record;
    setText(record[0].value, time);
    record[1].value = m_inFlightSeq;
    setText(record[2].value, statusName(m.status));
    // The record is reused, so a field without a value in this poll has to be emptied, or it would
    // repeat the one from the poll before.
    record[3].value = m.status == Status::Ok ? Value(Fixed{m.reading.degrees(), 1}) : Value();
    // The reply time is held in nanoseconds: 12,500,000 gives 12.5 ms.
    record[4].value = m.answered()
                          ? Value(Fixed{static_cast<double>(result.replyTime.count()) / 1e6, 3})
                          : Value();
    if (m.status == Status::Exception) {
        record[5].value = static_cast<long long>(result.exceptionCode);
        setText(record[6].value, exceptionName(result.exceptionCode));
    } else {
        record[5].value = std::monostate{};
        record[6].value = std::monostate{};
    }
    if (inv.registers > 1) {
        auto& values = std::get<Values>(record[7].value).values;
        // Clearing keeps the room reserved in the constructor; without an answer the list stays
        // empty.
        values.clear();
        if (m.answered()) {
            for (int i = 0; i < inv.registers; ++i) {
                values.push_back(m.registerAt(static_cast<std::size_t>(i)));
            }
        }
    }
    m_context.printer.print(record, {});
}

void Watch::printText(const Result& result, const Measurement& m, const std::string& time)
{
    std::string& text = m_line;
    text.assign(time);
    text += "  ";
    // Room for any 64-bit number, which takes at most 20 characters with its sign. to_chars writes
    // no terminating zero, so the end comes from the pointer it returns.
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, m_inFlightSeq).ptr);
    text += "  ";
    switch (m.status) {
    case Status::Ok:
    case Status::OutOfRange:
        if (m.status == Status::Ok) {
            appendFixed(text, m.reading.degrees(), 1);
            text += "°  ";
        } else {
            text += "超出量程（";
            text += std::to_string(m.reading.raw);
            text += "）  ";
        }
        appendFixed(text, static_cast<double>(result.replyTime.count()) / 1e6, 2);
        text += " ms";
        if (m_context.invocation.registers > 1) {
            text += "  [";
            for (int i = 0; i < m_context.invocation.registers; ++i) {
                if (i > 0) {
                    text += ' ';
                }
                text += std::to_string(m.registerAt(static_cast<std::size_t>(i)));
            }
            text += "]";
        }
        break;
    case Status::Exception:
        text += exceptionText(result.exceptionCode);
        break;
    case Status::BadCrc:
        text += "CRC 错误";
        break;
    case Status::BadReply:
        text += "应答不符（" + refusalText(m.refused) + "）";
        break;
    case Status::Timeout:
        text += "超时";
        break;
    case Status::PortError:
        text += "串口出错";
        break;
    }
    text += '\n';
    m_context.printer.write(text);
}

// A direction's sine and cosine come from code a poll 50 ms later finds out
// of the cache again: they are taken for a batch of readings at a time, in
// the order the readings came.
void Watch::addDirection(double degrees)
{
    // There is always a free place here, because a full batch is summed and m_newCount reset
    // before this returns.
    m_newDirections[m_newCount++] = degrees;
    if (m_newCount == m_newDirections.size()) {
        sumNewDirections();
    }
}

void Watch::sumNewDirections()
{
    for (std::size_t i = 0; i < m_newCount; ++i) {
        m_directions.add(m_newDirections[i]);
    }
    m_newCount = 0;
}

void Watch::finish()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Adds the unfinished batch: after 100 readings in range, 64 are summed and 36 still wait, and
    // summarize() would miss them.
    sumNewDirections();
    // The readings first, when both go to the same place.
    m_context.printer.flush();
    summarize();
    // The order sets which exit code wins: an abandoned run first, then a failed port, then a run
    // without answers. The first two were already reported, so they only finish.
    if (m_abandonedWith != 0) {
        m_context.finish(m_abandonedWith);
        return;
    }
    if (m_portFailed) {
        m_context.finish(kPortUnavailable);
        return;
    }
    // Readings out of range count as answers, so a run with nothing else still ends with kDone.
    // One exception is enough for kException here, even among timeouts.
    if (m_answered == 0) {
        const std::string who = stationName(m_context.invocation.station);
        if (m_exceptions > 0) {
            m_context.fail({"exception", who, "只以异常应答，没有一次有效应答", kException});
        } else {
            m_context.fail({"no_valid_reply", who, "没有一次有效应答", kNoValidReply});
        }
        return;
    }
    m_context.finish(kDone);
}

void Watch::summarize() const
{
    const auto inMs = [](std::optional<std::int64_t> ns) -> std::optional<double> {
        return ns ? std::optional<double>(static_cast<double>(*ns) / 1e6) : std::nullopt;
    };
    const auto median = inMs(m_replyTimes.quantile(0.5));
    const auto p99 = inMs(m_replyTimes.quantile(0.99));
    const auto mean = m_directions.mean();
    const auto sigma = m_directions.sigma();
    const long long late = m_context.late.count();
    const long long inRange = m_answered - m_outOfRange;
    if (m_context.printer.format() == Format::Json) {
        const auto fixed = [](std::optional<double> value, int decimals) {
            return value ? Value(Fixed{*value, decimals}) : Value();
        };
        // Each pair is given whole or not at all: a median without its p99 is dropped, and so is a
        // mean without its sigma.
        const bool spread = median && p99;
        const bool directions = mean && sigma;
        // Absent figures are left out.
        const FieldLine record{{"summary", std::string("watch")},
                               {"sent", m_sent},
                               {"answered", m_answered},
                               {"out_of_range", m_outOfRange},
                               {"bad_crc", m_damaged},
                               {"bad_reply", m_badReplies},
                               {"exceptions", m_exceptions},
                               {"timeouts", m_timeouts},
                               {"late", late},
                               {"reply_ms_median", fixed(spread ? median : std::nullopt, 3)},
                               {"reply_ms_p99", fixed(spread ? p99 : std::nullopt, 3)},
                               {"direction_mean", fixed(directions ? mean : std::nullopt, 1)},
                               {"direction_sigma", fixed(directions ? sigma : std::nullopt, 1)}};
        say(jsonLine(record));
        return;
    }
    std::string text = "已发送 " + std::to_string(m_sent) + "，应答 " + std::to_string(m_answered) +
                       "，CRC 错误 " + std::to_string(m_damaged) + "，异常 " +
                       std::to_string(m_exceptions) + "，超时 " + std::to_string(m_timeouts);
    if (m_badReplies > 0) {
        text += "，应答不符 " + std::to_string(m_badReplies);
    }
    if (late > 0) {
        text += "，晚到 " + std::to_string(late);
    }
    text += "\n";
    if (median && p99) {
        text +=
            "应答时间 中位数 " + fixedText(*median, 2) + " ms，p99 " + fixedText(*p99, 2) + " ms\n";
    }
    const std::string outOfRange =
        m_outOfRange > 0 ? "，另有 " + std::to_string(m_outOfRange) + " 个超出量程" : "";
    if (mean && sigma) {
        text += "风向 圆平均 " + fixedText(*mean, 1) + "°，σθ " + fixedText(*sigma, 1) + "°（" +
                std::to_string(inRange) + " 个读数" + outOfRange + "）\n";
    } else if (inRange > 0) {
        // There were readings but no mean: as many at 0° as at 180°, say, point opposite ways and
        // leave no direction.
        text += "风向 圆平均无定义：读数方向相互抵消（" + std::to_string(inRange) + " 个读数" +
                outOfRange + "）\n";
    } else if (m_outOfRange > 0) {
        text += "风向 " + std::to_string(m_outOfRange) + " 个读数全部超出量程\n";
    }
    say(text);
}

} // namespace cli

/*
 * Asks one station after another, at one rate or several, and prints a line for each that answers.
 * next() takes a station from the walk, changes the rate if needed and starts a request; the
 * result settles the walk, passes through handle(), and leads to the next station, so the search
 * has one request out at a time. finish() sets m_done, which stops this chain, then prints the
 * summary and ends the run. see() watches the traffic beside it for replies that come too late to
 * count.
 */
#include "cli/Scan.h"

#include "cli/Measurement.h"
#include "link/Crc16.h"
#include "link/LineTiming.h"

#include <algorithm>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

using bus::Outcome;
using bus::Result;

bool terminalError()
{
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return ::isatty(2) == 1;
#endif
}

// The request core starts a time-out once the request is out on the wire;
// the search counts a station's from the write, as the window's search
// does, so the request's wire time (in whole milliseconds, as the window
// counts it) comes off it.
std::chrono::milliseconds requestTimeout(std::chrono::milliseconds perStation, int baud)
{
    // Rounded up to whole milliseconds: a request of 8.3 ms takes 9 off, so 200 ms per station
    // leaves 191. The result never falls below 1 ms.
    const auto requestWire = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::nanoseconds(rtu::wireTimeNs(rtu::RequestFrame{}.size(), baud)));
    return std::max(std::chrono::milliseconds(1), perStation - requestWire);
}

bool crcChecks(std::span<const std::uint8_t> frame)
{
    // Address, function code and the two CRC bytes are the least a frame can have.
    if (frame.size() < 4) {
        return false;
    }
    const std::uint16_t crc = rtu::modbusCrc(frame.first(frame.size() - 2));
    // Low-order byte first on the wire.
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

std::vector<int> ratesOf(const Invocation& invocation)
{
    if (invocation.allRates) {
        return {rtu::kLineRates.begin(), rtu::kLineRates.end()};
    }
    return {invocation.baud};
}

std::string seconds(std::int64_t ms)
{
    // Rounds up to a tenth, so that time left never shows as 0.0: 1 ms gives "0.1", 1234 ms gives
    // "1.3".
    const std::int64_t tenths = (ms + 99) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

} // namespace

Scan::Scan(const CommandContext& context)
    : m_context(context),
      m_walk(scan::ScanRange{context.invocation.from, context.invocation.to,
                             static_cast<int>(context.invocation.timeout.count())},
             ratesOf(context.invocation)),
      m_rate(context.invocation.baud),
      m_timeout(requestTimeout(context.invocation.timeout, context.invocation.baud)),
      m_terminal(terminalError())
{
}

void Scan::start()
{
    next();
}

// Does nothing once the scan is done. The flag is set before finish(), which words the summary by
// it.
void Scan::interrupt()
{
    if (m_done) {
        return;
    }
    m_context.engine.cancel();
    m_interrupted = true;
    finish();
}

void Scan::abandon(int exitCode)
{
    // Set first, because finish(), reached through interrupt(), takes its exit code from here.
    m_abandonedWith = exitCode;
    interrupt();
}

void Scan::next()
{
    if (m_done) {
        return;
    }
    const auto ask = m_walk.next();
    if (!ask) {
        finish();
        return;
    }
    if (ask->rate != m_rate) {
        // Without a switch function a change of rate counts as refused, and the scan ends with the
        // port failure code.
        const auto why =
            m_rateSwitch ? m_rateSwitch(ask->rate) : std::optional<std::string>("不能改变波特率");
        if (why) {
            clearProgress();
            m_context.report.failure({"port_unavailable", "串口 " + m_context.invocation.port,
                                      "不能设为 " + std::to_string(ask->rate) + " 波特：" + *why,
                                      kPortUnavailable});
            m_abandonedWith = kPortUnavailable;
            finish();
            return;
        }
        // Changed only after the switch worked, so the summary of a stopped scan names the rate
        // really in use. The time-out follows, since the request's wire time depends on the rate,
        // and a frame seen from now on is not matched to a station asked at the old one.
        m_rate = ask->rate;
        m_timeout = requestTimeout(m_context.invocation.timeout, m_rate);
        m_lastSilent.reset();
    }
    const int station = ask->station;
    bus::Request request = m_context.request(m_context.measurement(station, 1));
    request.timeout = m_timeout;
    m_askedAt = std::chrono::steady_clock::now();
    m_context.engine.start(request, [this, station](const Result& result) {
        // Damaged replies and exceptions count as answers too. Settling comes before handle() and
        // progress(), as the summary and the bar both read the walk's counts.
        m_walk.settle(result.outcome != Outcome::TimedOut && result.outcome != Outcome::PortFailed);
        handle(station, result);
        // handle() finishes the scan when the port failed.
        if (!m_done) {
            progress();
            next();
        }
    });
}

void Scan::see(const bus::Traffic& traffic)
{
    // A good frame from the station asked last and given up, while the next
    // one is asked: its reply, later than the time-out allows.
    if (traffic.kind != bus::Traffic::Kind::Stray || !m_lastSilent || traffic.bytes.empty() ||
        traffic.bytes[0] != *m_lastSilent || !crcChecks(traffic.bytes)) {
        return;
    }
    const int station = *m_lastSilent;
    m_lastSilent.reset();
    // With several rates a station can be late more than once; it is noted and counted once.
    if (std::find(m_late.begin(), m_late.end(), station) != m_late.end()) {
        return;
    }
    m_late.push_back(station);
    clearProgress();
    m_context.report.note(stationName(station) + " 的应答晚于超时才到，按无应答计" +
                          (m_late.size() == 1 ? "；应答晚于超时，请加大 --timeout-ms" : ""));
}

void Scan::handle(int station, const Result& result)
{
    if (result.outcome == Outcome::TimedOut) {
        m_lastSilent = station;
        return;
    }
    // The station asked before this one is no longer waited for, so a later stray frame of its is
    // not reported.
    m_lastSilent.reset();
    if (result.outcome == Outcome::PortFailed) {
        clearProgress();
        m_context.report.failure(requestFailure(m_context, result, {}));
        m_abandonedWith = kPortUnavailable;
        finish();
        return;
    }
    const auto frame = m_context.measurement(station, 1);
    const Measurement m = measure(result, frame, 1);
    // Added before the status is looked at: a station that answers with an exception, an
    // out-of-range value or a damaged frame is found as well.
    m_found.push_back({station, m_rate});
    FieldLine line{{"station", station}};
    std::string text = stationName(station) + "  ";
    if (m_context.invocation.allRates) {
        const Value rate = static_cast<long long>(m_rate);
        line.push_back({"rate", rate});
        text += std::to_string(m_rate) + " 波特  ";
    }
    line.push_back({"status", std::string(statusName(m.status))});
    // Filled only where the status has such a value, but all three are added to the line below, so
    // that its fields and their order stay the same for every status.
    Value direction;
    Value replyMs;
    Value exception;
    switch (m.status) {
    case Status::Ok:
        direction = Fixed{m.reading.degrees(), 1};
        replyMs = Fixed{static_cast<double>(result.replyTime.count()) / 1e6, 3};
        text += "风向 " + fixedText(m.reading.degrees(), 1) + "°";
        break;
    case Status::OutOfRange:
        replyMs = Fixed{static_cast<double>(result.replyTime.count()) / 1e6, 3};
        text += "风向 超出量程（" + std::to_string(m.reading.raw) + "）";
        break;
    case Status::Exception:
        exception = static_cast<long long>(result.exceptionCode);
        text += exceptionText(result.exceptionCode);
        break;
    default:
        // Something answered at this address, only not intact: a sensor on a
        // noisy line, two stations at one address, or another kind of device.
        text += m.status == Status::BadReply ? "应答不符（" + refusalText(m.refused) + "）"
                                             : std::string("应答损坏（CRC 错误或不完整）");
        break;
    }
    line.push_back({"direction", direction});
    line.push_back({"reply_ms", replyMs});
    line.push_back({"exception", exception});
    // The bar has no line end, so it is erased before the row is printed. The flush shows the row
    // now, where the printer could hold it for about a second.
    clearProgress();
    m_context.printer.print(line, text + "\n");
    m_context.printer.flush();
}

void Scan::progress()
{
    const int done = m_walk.settled();
    const int total = m_walk.total();
    const std::string left =
        m_walk.finished() ? "" : "，最多还需 " + seconds(m_walk.timeLeftMs()) + " 秒";
    if (m_terminal) {
        constexpr int kWidth = 30;
        // 127 of 254 requests fill 15 of the 30 places.
        const int filled = done * kWidth / total;
        // The carriage return draws over the previous bar, and the closing escape sequence erases
        // what a longer one left behind.
        say("\r扫描 [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
            std::to_string(done) + "/" + std::to_string(total) + "，找到 " +
            std::to_string(m_found.size()) + left + "\033[K");
        m_barShown = true;
        return;
    }
    // About every tenth, and at the end.
    const int step = std::max(1, total / 10);
    // With 247 requests the step is 24: lines come at 24, 48 and so on to 240, then at 247. The
    // minimum of 1 keeps the remainder from dividing by zero when there are fewer than 10.
    if (done % step == 0 || done == total) {
        say("已扫描 " + std::to_string(done) + "/" + std::to_string(total) + "，找到 " +
            std::to_string(m_found.size()) + left + "\n");
    }
}

void Scan::clearProgress()
{
    if (m_barShown) {
        say("\r\033[K");
        m_barShown = false;
    }
}

void Scan::finish()
{
    if (m_done) {
        return;
    }
    m_done = true;
    clearProgress();
    // Rows still held go out before the summary.
    m_context.printer.flush();
    const Invocation& inv = m_context.invocation;
    std::string list;
    for (std::size_t i = 0; i < m_found.size(); ++i) {
        list += (i > 0 ? "、" : "") + std::to_string(m_found[i].station);
        if (inv.allRates) {
            list += " 在 " + std::to_string(m_found[i].rate) + " 波特";
        }
    }
    const int stations = m_walk.range().stations();
    // When the walk has no current station, it is worked out from the count, which runs on across
    // rates: from station 1 with 10 stations, 13 settled gives station 4.
    const int at =
        m_walk.current() ? m_walk.current()->station : inv.from + m_walk.settled() % stations;
    const std::string rates = inv.allRates ? "以 4800、9600、14400 和 19200 波特" : "";
    std::string text =
        m_interrupted || m_abandonedWith != 0
            ? (inv.allRates ? "扫描在 " + std::to_string(m_rate) + " 波特、" : "扫描在") + "站号 " +
                  std::to_string(at) + " 处中止"
            : rates + "扫描站号 " + std::to_string(inv.from) + " 到 " + std::to_string(inv.to) +
                  " 完成";
    text += "：找到 " + std::to_string(m_found.size()) + " 个站" +
            (m_found.empty() ? "" : "（" + list + "）");
    if (!m_late.empty()) {
        text += "；" + std::to_string(m_late.size()) + " 个站的应答晚于超时，未计入";
    }
    say(text + "\n");
    // An abandoned scan keeps the code it was given, whatever was found. One that was only
    // interrupted ends like a complete one: done if a station was found, a failure if none was.
    if (m_abandonedWith != 0) {
        m_context.finish(m_abandonedWith);
    } else if (m_found.empty()) {
        m_context.fail({"none_found",
                        {},
                        m_interrupted ? std::string("扫描中止前没有站应答")
                                      : rates + "站号 " + std::to_string(inv.from) + " 到 " +
                                            std::to_string(inv.to) + " 都没有应答",
                        kNoValidReply});
    } else {
        m_context.finish(kDone);
    }
}

} // namespace cli

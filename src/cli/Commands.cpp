#include "cli/Commands.h"

#include "bus/LineOpening.h"
#include "cli/LineEngine.h"
#include "cli/Loop.h"
#include "cli/Records.h"
#include "cli/StopSignal.h"
#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/RequestFrame.h"
#include "readings/CircularStats.h"
#include "util/Csv.h"
#include "util/DurationPercentiles.h"
#include "util/FieldFormat.h"

#include <QSerialPort>

#include <array>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;
using bus::Outcome;
using bus::Result;

constexpr std::uint8_t kCoefficientRow = 4;      // register 0x0A05 for writing
constexpr std::uint8_t kCoefficientRegister = 5; // where it is read
// An address change is confirmed with up to this many reads at the new
// address: a sensor may take a moment to store it.
constexpr int kConfirmRetries = 2;

std::uint8_t byteOf(int value)
{
    return static_cast<std::uint8_t>(value);
}

void say(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string milliseconds(std::chrono::nanoseconds span, int decimals = 3)
{
    return fixedText(static_cast<double>(span.count()) / 1e6, decimals);
}

int word(const std::vector<std::uint8_t>& reply, std::size_t index)
{
    return reply[3 + 2 * index] << 8 | reply[4 + 2 * index];
}

std::vector<long long> registersOf(const std::vector<std::uint8_t>& reply, int count)
{
    std::vector<long long> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(word(reply, static_cast<std::size_t>(i)));
    }
    return out;
}

Fixed directionOf(const std::vector<std::uint8_t>& reply)
{
    return {word(reply, 0) / 10.0, 1};
}

std::string statusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Answered:
        return "ok";
    case Outcome::Exception:
        return "exception";
    case Outcome::Damaged:
        return "bad_crc";
    case Outcome::TimedOut:
        return "timeout";
    case Outcome::PortFailed:
        return "port_error";
    }
    return "?";
}

std::string exceptionName(std::uint8_t code)
{
    const std::string name = rtu::exceptionName(code);
    return name.empty() ? "未知异常" : name;
}

std::string exceptionText(std::uint8_t code)
{
    return "异常 " + rtu::FormatHex(code) + "（" + exceptionName(code) + "）";
}

// Prints records in the chosen format: text as the command words it, JSON
// one object a line, CSV a header before the first row. A terminal gets each
// line at once; a file or a pipe gets them within about a second, so a fast
// poll does not pay a write for every line, and everything at the end.
class Printer
{
public:
    Printer(Loop& loop, Format format)
        : m_format(format), m_terminal(::isatty(1) == 1), m_flushLater(loop, [this] { flush(); })
    {
    }
    ~Printer() { flush(); }

    void print(const Record& record, const std::string& text)
    {
        switch (m_format) {
        case Format::Text:
            write(text);
            break;
        case Format::Json:
            write(jsonLine(record));
            break;
        case Format::Csv:
            if (!m_headerWritten) {
                // The byte order mark lets spreadsheet programs read the
                // Chinese names of exceptions as UTF-8.
                write(std::string(util::kUtf8Bom) + csvHeader(record));
                m_headerWritten = true;
            }
            write(csvRow(record));
            break;
        }
    }

    void write(const std::string& out)
    {
        std::fwrite(out.data(), 1, out.size(), stdout);
        if (m_terminal) {
            flush();
            return;
        }
        // Lines that keep coming are flushed by the write that finds them a
        // second old, on the program's way anyway; the timer, a little
        // later, only flushes the last of them. Flushing from the timer
        // alone would wake the program once a second more.
        const auto now = std::chrono::steady_clock::now();
        if (!m_flushLater.active()) {
            m_unflushedSince = now;
            m_flushLater.start(kFlushAfter + kFlushAfter / 4);
        } else if (now - m_unflushedSince >= kFlushAfter) {
            flush();
        }
    }

    void flush()
    {
        std::fflush(stdout);
        m_flushLater.stop();
    }

    Format format() const { return m_format; }

private:
    Format m_format;
    bool m_terminal;
    bool m_headerWritten = false;
    static constexpr std::chrono::milliseconds kFlushAfter{1000};
    std::chrono::steady_clock::time_point m_unflushedSince;
    Loop::Timer m_flushLater;
};

// Local times for a reading a poll: the date, time and UTC offset are worked
// out once a second, the milliseconds each time.
class TimeStamps
{
public:
    const std::string& at(long long epochMs)
    {
        const long long second = epochMs >= 0 ? epochMs / 1000 : (epochMs - 999) / 1000;
        if (second != m_second || m_text.empty()) {
            m_second = second;
            // "2026-12-31T09:18:28.123+08:00": the milliseconds at 20.
            m_text = util::isoTime(second * 1000);
        }
        const long long millis = epochMs - second * 1000;
        m_text[20] = static_cast<char>('0' + millis / 100);
        m_text[21] = static_cast<char>('0' + millis / 10 % 10);
        m_text[22] = static_cast<char>('0' + millis % 10);
        return m_text;
    }

private:
    long long m_second = 0;
    std::string m_text;
};

// Everything a command works with.
struct Context
{
    const Invocation& invocation;
    bus::RequestCore& engine;
    Printer& printer;
    std::function<void(int)> finish; // ends the program with an exit code

    bus::Request request(const rtu::RequestFrame& frame, int extraRetries = 0) const
    {
        return {frame, invocation.timeout, std::max(invocation.retries, extraRetries)};
    }
    rtu::RequestFrame measurement(int station, int count) const
    {
        return rtu::queryFrame(byteOf(station), byteOf(invocation.function), 0, byteOf(count));
    }
};

// Says why a request failed, and returns the exit code for it.
int failed(const Context& context, const Result& result, const std::string& who)
{
    const auto attempts = result.attempts.size();
    const std::string times = attempts > 1 ? "，共试 " + std::to_string(attempts) + " 次" : "";
    switch (result.outcome) {
    case Outcome::Exception:
        say("wx7140d: " + who + "以" + exceptionText(result.exceptionCode) + "应答\n");
        return kException;
    case Outcome::TimedOut:
        say("wx7140d: " + who + "无应答（超时 " +
            std::to_string(context.invocation.timeout.count()) + " ms" + times + "）\n");
        return kNoValidReply;
    case Outcome::Damaged:
        say("wx7140d: " + who + "的应答损坏（CRC 错误或不完整" + times + "）\n");
        return kNoValidReply;
    case Outcome::PortFailed:
        say("wx7140d: 串口出错：" + result.portError.toStdString() + "\n");
        return kNoValidReply;
    case Outcome::Answered:
        break;
    }
    return kDone;
}

std::string stationName(int station)
{
    return "站号 " + std::to_string(station) + " ";
}

// ---- read -------------------------------------------------------------------

void runRead(const Context& context)
{
    const Invocation& inv = context.invocation;
    const auto frame = context.measurement(inv.station, inv.registers);
    context.engine.start(context.request(frame), [&context](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome != Outcome::Answered) {
            context.finish(failed(context, result, stationName(inv.station)));
            return;
        }
        const Fixed direction = directionOf(result.reply);
        Record record{
            {"station", inv.station}, {"function", inv.function}, {"direction", direction}};
        std::string text = "风向 " + fixedText(direction.value, 1) + "°\n";
        if (inv.registers > 1) {
            const auto values = registersOf(result.reply, inv.registers);
            record.push_back({"registers", Values{values, inv.registers}});
            for (std::size_t i = 0; i < values.size(); ++i) {
                text += "寄存器 " + std::to_string(i) + "  " + std::to_string(values[i]) + "\n";
            }
        }
        context.printer.print(record, text);
        context.finish(kDone);
    });
}

// ---- coefficient ------------------------------------------------------------

void readCoefficient(const Context& context, std::optional<int> written)
{
    const Invocation& inv = context.invocation;
    const auto frame =
        rtu::parameterReadFrame(byteOf(inv.station), byteOf(inv.function), kCoefficientRegister);
    context.engine.start(context.request(frame), [&context, written](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome != Outcome::Answered) {
            context.finish(failed(context, result, stationName(inv.station)));
            return;
        }
        const int value = word(result.reply, 0);
        if (written && value != *written) {
            say("wx7140d: 读回的量程系数 " + std::to_string(value) + " 与写入的 " +
                std::to_string(*written) + " 不同\n");
            context.finish(kNoValidReply);
            return;
        }
        const Record record{
            {"station", inv.station}, {"coefficient", value}, {"written", written.has_value()}};
        context.printer.print(record, "量程系数 " + std::to_string(value) +
                                          (written ? "（已写入并读回）\n" : "\n"));
        context.finish(kDone);
    });
}

void runCoefficient(const Context& context)
{
    const Invocation& inv = context.invocation;
    if (!inv.value) {
        readCoefficient(context, std::nullopt);
        return;
    }
    const auto frame = rtu::parameterWriteFrame(byteOf(inv.station), kCoefficientRow,
                                                static_cast<std::uint16_t>(*inv.value));
    context.engine.start(context.request(frame), [&context, frame](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome != Outcome::Answered) {
            context.finish(failed(context, result, stationName(inv.station)));
            return;
        }
        if (!std::equal(frame.begin(), frame.end(), result.reply.begin(), result.reply.end())) {
            say("wx7140d: " + stationName(inv.station) + "对写入的应答不是请求的回显：" +
                rtu::replyText(result.reply) + "\n");
            context.finish(kNoValidReply);
            return;
        }
        readCoefficient(context, inv.value);
    });
}

// ---- address ----------------------------------------------------------------

void confirmAddress(const Context& context)
{
    const Invocation& inv = context.invocation;
    const int now = *inv.value;
    context.engine.start(
        context.request(context.measurement(now, 1), kConfirmRetries),
        [&context, now](const Result& result) {
            const Invocation& inv = context.invocation;
            if (result.outcome == Outcome::TimedOut || result.outcome == Outcome::Damaged ||
                result.outcome == Outcome::PortFailed) {
                failed(context, result, "新地址 " + std::to_string(now) + " ");
                say("wx7140d: 地址 " + std::to_string(inv.station) + " → " + std::to_string(now) +
                    " 未能确认\n");
                context.finish(kNoValidReply);
                return;
            }
            // An exception from the new address still proves it answers there.
            const Record record{{"old", inv.station}, {"address", now}, {"confirmed", true}};
            context.printer.print(record, "地址 " + std::to_string(inv.station) + " → " +
                                              std::to_string(now) + "（已在 " +
                                              std::to_string(now) + " 确认）\n");
            context.finish(kDone);
        });
}

void runAddress(const Context& context)
{
    const Invocation& inv = context.invocation;
    if (!inv.value) {
        context.engine.start(context.request(rtu::addressReadFrame()), [&context](
                                                                           const Result& result) {
            if (result.outcome != Outcome::Answered) {
                context.finish(failed(context, result, "地址查询"));
                return;
            }
            const int address = result.reply[3];
            context.printer.print({{"address", address}}, "地址 " + std::to_string(address) + "\n");
            context.finish(kDone);
        });
        return;
    }
    const auto frame = rtu::addressChangeFrame(byteOf(inv.station), byteOf(*inv.value));
    context.engine.start(context.request(frame), [&context](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome == Outcome::Exception || result.outcome == Outcome::PortFailed) {
            context.finish(failed(context, result, stationName(inv.station)));
            return;
        }
        if (result.outcome != Outcome::Answered) {
            // The change may have been made all the same: whether the sensor
            // answers at the new address is what counts.
            failed(context, result, stationName(inv.station));
        }
        confirmAddress(context);
    });
}

// ---- watch ------------------------------------------------------------------

class Watch
{
public:
    Watch(Loop& loop, const Context& context)
        : m_context(context), m_tick(loop, [this] { onTick(); }), m_end(loop, [this] { stop(); })
    {
    }

    void start()
    {
        m_frame =
            m_context.measurement(m_context.invocation.station, m_context.invocation.registers);
        if (m_context.invocation.duration) {
            m_end.start(*m_context.invocation.duration);
        }
        // The first request at once; the timer keeps the cadence from here
        // without drifting, whatever the replies take.
        m_tick.startEvery(m_context.invocation.interval);
        send();
    }

    // No request after this one; the summary once the line is quiet.
    void stop()
    {
        m_stopping = true;
        m_tick.stop();
        if (!m_context.engine.busy()) {
            finish();
        }
    }

    // Ctrl-C: the request in flight is dropped, and not counted.
    void interrupt()
    {
        m_context.engine.cancel();
        stop();
    }

private:
    void onTick()
    {
        if (m_stopping || m_context.engine.busy()) {
            return;
        }
        send();
    }

    void send()
    {
        ++m_requests;
        // One request is in flight at a time: its number and time wait here,
        // and the call back holds only `this`, which needs no allocation.
        m_inFlightSeq = m_requests;
        m_inFlightSentAt = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        m_context.engine.start(m_context.request(m_frame), [this](const Result& result) {
            handle(m_inFlightSeq, m_inFlightSentAt, result);
        });
        if (m_context.invocation.count && m_requests >= *m_context.invocation.count) {
            m_stopping = true;
            m_tick.stop();
        }
    }

    void handle(long long seq, long long sentAt, const Result& result)
    {
        for (Outcome attempt : result.attempts) {
            ++m_sent;
            switch (attempt) {
            case Outcome::Answered:
                ++m_answered;
                break;
            case Outcome::Exception:
                ++m_exceptions;
                break;
            case Outcome::Damaged:
                ++m_damaged;
                break;
            case Outcome::TimedOut:
                ++m_timeouts;
                break;
            case Outcome::PortFailed:
                break;
            }
        }
        print(seq, sentAt, result);
        if (result.outcome == Outcome::PortFailed) {
            failed(m_context, result, {});
            m_portFailed = true;
            stop();
            return;
        }
        if (m_stopping) {
            finish();
        }
    }

    void print(long long seq, long long sentAt, const Result& result)
    {
        const Invocation& inv = m_context.invocation;
        const std::string& time = m_times.at(sentAt);
        const bool answered = result.outcome == Outcome::Answered;
        Fixed degrees;
        if (answered) {
            degrees = directionOf(result.reply);
            addDirection(degrees.value);
            m_replyTimes.add(result.replyTime.count());
        }
        Values registers{{}, inv.registers > 1 ? inv.registers : 0};
        if (answered && inv.registers > 1) {
            registers.values = registersOf(result.reply, inv.registers);
        }

        if (m_context.printer.format() == Format::Text) {
            std::string& text = m_line;
            text.assign(time);
            text += "  ";
            text += std::to_string(seq);
            text += "  ";
            switch (result.outcome) {
            case Outcome::Answered:
                text += fixedText(degrees.value, 1);
                text += "°  ";
                text += milliseconds(result.replyTime, 2);
                text += " ms";
                if (!registers.values.empty()) {
                    text += "  [";
                    for (std::size_t i = 0; i < registers.values.size(); ++i) {
                        text += (i > 0 ? " " : "") + std::to_string(registers.values[i]);
                    }
                    text += "]";
                }
                break;
            case Outcome::Exception:
                text += exceptionText(result.exceptionCode);
                break;
            case Outcome::Damaged:
                text += "CRC 错误";
                break;
            case Outcome::TimedOut:
                text += "超时";
                break;
            case Outcome::PortFailed:
                text += "串口出错";
                break;
            }
            text += '\n';
            m_context.printer.write(text);
            return;
        }

        Record& record = m_record;
        record.clear();
        record.push_back({"time", time});
        record.push_back({"seq", seq});
        record.push_back({"status", statusOf(result.outcome)});
        record.push_back({"direction", answered ? Value(degrees) : Value()});
        record.push_back(
            {"reply_ms", answered
                             ? Value(Fixed{static_cast<double>(result.replyTime.count()) / 1e6, 3})
                             : Value()});
        const bool exception = result.outcome == Outcome::Exception;
        record.push_back({"exception", exception
                                           ? Value(static_cast<long long>(result.exceptionCode))
                                           : Value()});
        record.push_back(
            {"exception_name", exception ? Value(exceptionName(result.exceptionCode)) : Value()});
        if (inv.registers > 1) {
            record.push_back({"registers", std::move(registers)});
        }
        m_context.printer.print(record, {});
    }

    // A direction's sine and cosine come from code a poll 50 ms later finds
    // out of the cache again: they are taken for a batch of readings at a
    // time, in the order the readings came.
    void addDirection(double degrees)
    {
        m_newDirections[m_newCount++] = degrees;
        if (m_newCount == m_newDirections.size()) {
            sumNewDirections();
        }
    }

    void sumNewDirections()
    {
        for (std::size_t i = 0; i < m_newCount; ++i) {
            m_directions.add(m_newDirections[i]);
        }
        m_newCount = 0;
    }

    void finish()
    {
        if (m_finished) {
            return;
        }
        m_finished = true;
        sumNewDirections();
        // The readings first, when both go to the same place.
        m_context.printer.flush();
        summarize();
        int code = kDone;
        if (m_portFailed || m_answered == 0) {
            code = m_exceptions > 0 && !m_portFailed ? kException : kNoValidReply;
        }
        m_context.finish(code);
    }

    void summarize() const
    {
        const auto inMs = [](std::optional<std::int64_t> ns) -> std::optional<double> {
            return ns ? std::optional<double>(static_cast<double>(*ns) / 1e6) : std::nullopt;
        };
        const auto median = inMs(m_replyTimes.quantile(0.5));
        const auto p99 = inMs(m_replyTimes.quantile(0.99));
        const auto mean = m_directions.mean();
        const auto sigma = m_directions.sigma();
        if (m_context.printer.format() == Format::Json) {
            Record record{{"summary", std::string("watch")}, {"sent", m_sent},
                          {"answered", m_answered},          {"bad_crc", m_damaged},
                          {"exceptions", m_exceptions},      {"timeouts", m_timeouts}};
            if (median && p99) {
                record.push_back({"reply_ms_median", Fixed{*median, 3}});
                record.push_back({"reply_ms_p99", Fixed{*p99, 3}});
            }
            if (mean && sigma) {
                record.push_back({"direction_mean", Fixed{*mean, 1}});
                record.push_back({"direction_sigma", Fixed{*sigma, 1}});
            }
            say(jsonLine(record));
            return;
        }
        std::string text = "已发送 " + std::to_string(m_sent) + "，应答 " +
                           std::to_string(m_answered) + "，CRC 错误 " + std::to_string(m_damaged) +
                           "，异常 " + std::to_string(m_exceptions) + "，超时 " +
                           std::to_string(m_timeouts) + "\n";
        if (median && p99) {
            text += "应答时间 中位数 " + fixedText(*median, 2) + " ms，p99 " + fixedText(*p99, 2) +
                    " ms\n";
        }
        if (mean && sigma) {
            text += "风向 圆平均 " + fixedText(*mean, 1) + "°，σθ " + fixedText(*sigma, 1) + "°（" +
                    std::to_string(m_answered) + " 个读数）\n";
        }
        say(text);
    }

    const Context& m_context;
    rtu::RequestFrame m_frame{};
    Loop::Timer m_tick; // the cadence
    Loop::Timer m_end;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_portFailed = false;
    long long m_requests = 0;
    long long m_inFlightSeq = 0;
    long long m_inFlightSentAt = 0; // ms since the epoch
    long long m_sent = 0;
    long long m_answered = 0;
    long long m_damaged = 0;
    long long m_exceptions = 0;
    long long m_timeouts = 0;
    util::DurationPercentiles m_replyTimes;
    readings::DirectionSums m_directions;
    std::array<double, 64> m_newDirections{};
    std::size_t m_newCount = 0;
    TimeStamps m_times;
    std::string m_line;
    Record m_record;
};

// ---- scan -------------------------------------------------------------------

class Scan
{
public:
    explicit Scan(const Context& context)
        : m_context(context), m_next(context.invocation.from), m_terminal(::isatty(2) == 1)
    {
    }

    void start() { next(); }

    void interrupt()
    {
        if (m_done) {
            return;
        }
        m_context.engine.cancel();
        m_interrupted = true;
        finish();
    }

private:
    int total() const { return m_context.invocation.to - m_context.invocation.from + 1; }
    int asked() const { return m_next - m_context.invocation.from; }

    void next()
    {
        if (m_next > m_context.invocation.to) {
            finish();
            return;
        }
        const int station = m_next;
        m_context.engine.start(m_context.request(m_context.measurement(station, 1)),
                               [this, station](const Result& result) {
                                   ++m_next;
                                   handle(station, result);
                                   progress();
                                   next();
                               });
    }

    void handle(int station, const Result& result)
    {
        if (result.outcome == Outcome::TimedOut) {
            return;
        }
        if (result.outcome == Outcome::PortFailed) {
            failed(m_context, result, {});
            m_next = m_context.invocation.to + 1;
            return;
        }
        m_found.push_back(station);
        Record record{{"station", station}, {"status", statusOf(result.outcome)}};
        std::string text = stationName(station) + " ";
        Value direction;
        Value replyMs;
        Value exception;
        if (result.outcome == Outcome::Answered) {
            const Fixed degrees = directionOf(result.reply);
            direction = degrees;
            replyMs = Fixed{static_cast<double>(result.replyTime.count()) / 1e6, 3};
            text += "风向 " + fixedText(degrees.value, 1) + "°";
        } else if (result.outcome == Outcome::Exception) {
            exception = static_cast<long long>(result.exceptionCode);
            text += exceptionText(result.exceptionCode);
        } else {
            text += "应答损坏（CRC 错误）";
        }
        record.push_back({"direction", direction});
        record.push_back({"reply_ms", replyMs});
        record.push_back({"exception", exception});
        clearProgress();
        m_context.printer.print(record, text + "\n");
        m_context.printer.flush();
    }

    void progress()
    {
        const int done = asked();
        if (m_terminal) {
            constexpr int kWidth = 30;
            const int filled = done * kWidth / total();
            std::string bar = "\r扫描 [" + std::string(static_cast<std::size_t>(filled), '#') +
                              std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
                              std::to_string(done) + "/" + std::to_string(total()) + "，找到 " +
                              std::to_string(m_found.size());
            say(bar);
            m_barShown = true;
            return;
        }
        // About every tenth, and at the end.
        const int step = std::max(1, total() / 10);
        if (done % step == 0 || done == total()) {
            say("已扫描 " + std::to_string(done) + "/" + std::to_string(total()) + "，找到 " +
                std::to_string(m_found.size()) + "\n");
        }
    }

    void clearProgress()
    {
        if (m_barShown) {
            say("\r\033[K");
            m_barShown = false;
        }
    }

    void finish()
    {
        if (m_done) {
            return;
        }
        m_done = true;
        clearProgress();
        const Invocation& inv = m_context.invocation;
        std::string list;
        for (std::size_t i = 0; i < m_found.size(); ++i) {
            list += (i > 0 ? "、" : "") + std::to_string(m_found[i]);
        }
        std::string text = m_interrupted ? "扫描在站号 " + std::to_string(m_next) + " 处中止"
                                         : "扫描站号 " + std::to_string(inv.from) + " 到 " +
                                               std::to_string(inv.to) + " 完成";
        text += "：找到 " + std::to_string(m_found.size()) + " 个站" +
                (m_found.empty() ? "" : "（" + list + "）") + "\n";
        say(text);
        m_context.finish(m_found.empty() ? kNoValidReply : kDone);
    }

    const Context& m_context;
    int m_next;
    bool m_terminal;
    bool m_barShown = false;
    bool m_done = false;
    bool m_interrupted = false;
    std::vector<int> m_found;
};

// ---- -v -----------------------------------------------------------------------

// Every frame on standard error: when, which way, the bytes, and what they
// say.
class TrafficLines
{
public:
    void show(const bus::Traffic& traffic)
    {
        const char* what = "";
        bool request = false;
        switch (traffic.kind) {
        case bus::Traffic::Kind::Sent:
            what = "发送";
            request = true;
            m_request = traffic.bytes;
            break;
        case bus::Traffic::Kind::Reply:
        case bus::Traffic::Kind::Exception:
            what = "接收";
            break;
        case bus::Traffic::Kind::Stray:
            what = "接收（不是所等的应答，忽略）";
            break;
        case bus::Traffic::Kind::Damaged:
            what = "接收（损坏）";
            break;
        case bus::Traffic::Kind::TimedOut:
            what = "超时";
            break;
        }
        std::string hex = rtu::requestText(traffic.bytes);
        if (!hex.empty()) {
            hex.pop_back();
        }
        std::string line = fixedText(static_cast<double>((traffic.at - m_begun).count()) / 1e6, 3) +
                           " ms  " + what;
        if (!traffic.bytes.empty()) {
            const rtu::FrameMeaning meaning =
                request ? rtu::describeFrame(rtu::Direction::Request, traffic.bytes)
                        : rtu::describeFrame(rtu::Direction::Reply, traffic.bytes, m_request);
            line += "  " + hex + "  " + meaning.words + "；CRC " + meaning.crc.text;
        }
        say(line + "\n");
    }

private:
    Clock::time_point m_begun = Clock::now();
    std::vector<std::uint8_t> m_request;
};

} // namespace

int runCommand(const Invocation& invocation, const QString& programFolder)
{
    const QString port = QString::fromStdString(invocation.port);
    const QString device = bus::portDevice(port, programFolder);
    QSerialPort line;
    if (const auto error = bus::openLine(line, device.isEmpty() ? port : device, invocation.baud)) {
        say("wx7140d: " + openFailureText(*error).toStdString() + "\n");
        return kPortUnavailable;
    }

    Loop loop;
    LineEngine engine(loop, line, invocation.baud);
    TrafficLines trafficLines;
    if (invocation.verbose) {
        engine.setTap([&](const bus::Traffic& traffic) { trafficLines.show(traffic); });
    }
    Printer printer(loop, invocation.format);
    int exitCode = kDone;
    bool finished = false;
    Context context{invocation, engine, printer, [&](int code) {
                        if (!finished) {
                            finished = true;
                            exitCode = code;
                            printer.flush();
                            loop.exit(code);
                        }
                    }};

    std::unique_ptr<Watch> watch;
    std::unique_ptr<Scan> scan;
    std::unique_ptr<StopSignal> stop;
    switch (invocation.command) {
    case Command::Watch:
        watch = std::make_unique<Watch>(loop, context);
        stop = std::make_unique<StopSignal>(loop, [&] { watch->interrupt(); });
        break;
    case Command::Scan:
        scan = std::make_unique<Scan>(context);
        stop = std::make_unique<StopSignal>(loop, [&] { scan->interrupt(); });
        break;
    default:
        break;
    }
    // Started from the loop, so that finishing always finds it running.
    loop.post([&] {
        switch (invocation.command) {
        case Command::Read:
            runRead(context);
            break;
        case Command::Coefficient:
            runCoefficient(context);
            break;
        case Command::Address:
            runAddress(context);
            break;
        case Command::Watch:
            watch->start();
            break;
        case Command::Scan:
            scan->start();
            break;
        }
    });
    loop.run();
    engine.cancel();
    return exitCode;
}

} // namespace cli

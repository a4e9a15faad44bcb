/*
 * Gives commands the requests they send and the words for what went wrong. Time-out, retries and
 * function code come from the parsed command line; a failed result becomes a failure with a kind,
 * a culprit, a reason and an exit code, which the context reports before it ends the program.
 */
#include "cli/CommandContext.h"

#include "link/FrameMeaning.h"
#include "link/HexText.h"

#include <algorithm>

namespace cli {

bus::Request CommandContext::request(const rtu::RequestFrame& frame, int extraRetries) const
{
    // The extra retries are a floor and never lower the user's number: 3 extra with --retries 1
    // gives 3, with --retries 5 gives 5.
    return {frame, invocation.timeout, std::max(invocation.retries, extraRetries)};
}

rtu::RequestFrame CommandContext::measurement(int station, int count) const
{
    return rtu::queryFrame(static_cast<std::uint8_t>(station),
                           static_cast<std::uint8_t>(invocation.function), 0,
                           static_cast<std::uint8_t>(count));
}

void CommandContext::fail(const Failure& failure) const
{
    report.failure(failure);
    finish(failure.exitCode);
}

std::string stationName(int station)
{
    return "站号 " + std::to_string(station);
}

std::string exceptionName(std::uint8_t code)
{
    const std::string name = rtu::exceptionName(code);
    // A code without a known name still gets a word, so the brackets in exceptionText are not left
    // empty.
    return name.empty() ? "未知异常" : name;
}

std::string exceptionText(std::uint8_t code)
{
    return "异常 " + rtu::FormatHex(code) + "（" + exceptionName(code) + "）";
}

Failure requestFailure(const CommandContext& context, const bus::Result& result,
                       const std::string& who)
{
    const auto attempts = result.attempts.size();
    const std::string times = attempts > 1 ? "，共试 " + std::to_string(attempts) + " 次" : "";
    switch (result.outcome) {
    case bus::Outcome::Exception:
        return {"exception", who, "以" + exceptionText(result.exceptionCode) + "应答", kException};
    case bus::Outcome::TimedOut:
        return {"timeout", who,
                "无应答（超时 " + std::to_string(context.invocation.timeout.count()) + " ms" +
                    times + "）",
                kNoValidReply};
    case bus::Outcome::Damaged:
        return {"bad_crc", who, "应答损坏（CRC 错误或不完整" + times + "）", kNoValidReply};
    case bus::Outcome::PortFailed:
        return {"port_lost", "串口 " + context.invocation.port,
                "出错：" + result.portError.toStdString(), kPortUnavailable};
    // Reached when a reply arrived but the caller still treats the request as failed: the reply
    // did not fit.
    case bus::Outcome::Answered:
        break;
    }
    return {"bad_reply", who, "应答不符", kNoValidReply};
}

} // namespace cli

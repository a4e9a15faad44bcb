/*
 * Carries out three commands that end after one answer: a register read, a coefficient query or
 * write, and an address query or change. Each builds a frame, starts the engine and leaves the
 * rest to a callback, which reports through either fail(), or print() and then finish(kDone). A
 * write does not finish by itself: its callback starts a second request that reads the result
 * back, and that one decides the outcome. The callbacks hold the context by reference, so it must
 * outlive the last of them.
 */
#include "cli/OneShot.h"

#include "cli/Measurement.h"
#include "link/HexText.h"
#include "link/ReplyDecoder.h"

#include <algorithm>

namespace cli {

namespace {

using bus::Outcome;
using bus::Result;

// Writing and reading name the same coefficient by different numbers: 4 goes only into the write
// frame, 5 only into the read frame.
constexpr std::uint8_t kCoefficientRow = 4;      // register 0x0A05 for writing
constexpr std::uint8_t kCoefficientRegister = 5; // where it is read
// An address change is confirmed with up to this many reads at the new
// address: a sensor may take a moment to store it.
constexpr int kConfirmRetries = 2;

// Keeps the low eight bits, so 256 would turn into 0: the caller's value has to lie within 0 to
// 255 already.
std::uint8_t byteOf(int value)
{
    return static_cast<std::uint8_t>(value);
}

// A reply the request core took but the link library refuses: damaged, or
// not an answer to the request.
Failure refused(const std::string& who, const rtu::ReplyVerdict& verdict)
{
    // Only these two faults count as damage; the others, a wrong station or byte count among them,
    // fall through to bad_reply.
    const bool damaged =
        verdict.fault == rtu::ReplyFault::Crc || verdict.fault == rtu::ReplyFault::Short;
    if (damaged) {
        return {"bad_crc", who, "应答损坏（CRC 错误或不完整：" + refusalText(verdict) + "）",
                kNoValidReply};
    }
    return {"bad_reply", who, "应答不符：" + refusalText(verdict), kNoValidReply};
}

} // namespace

// The callback takes its own copy of the frame, as the local one is gone once this function
// returns and measure() checks the reply against it.
void runRead(const CommandContext& context)
{
    const Invocation& inv = context.invocation;
    const auto frame = context.measurement(inv.station, inv.registers);
    context.engine.start(context.request(frame), [&context, frame](const Result& result) {
        const Invocation& inv = context.invocation;
        // The measurement only views the bytes of `result`, so its registers are turned into text
        // and values before the callback ends.
        const Measurement m = measure(result, frame, inv.registers);
        if (!m.answered()) {
            const std::string who = stationName(inv.station);
            // What the link library refuses is named by its reason; a reply
            // the core found damaged keeps its count of attempts.
            const bool refusedByLink =
                m.status == Status::BadReply ||
                (m.status == Status::BadCrc && result.outcome == Outcome::Answered);
            // BadReply goes to the link library's reason even when the core called the reply
            // damaged. Asked for 2 registers, a station that sends an intact 7-byte reply with
            // byte count 2 is reported as 2 bytes against the 4 expected.
            context.fail(refusedByLink ? refused(who, m.refused)
                                       : requestFailure(context, result, who));
            return;
        }
        // Out of range is still an answer: the raw register is shown in place of degrees, and the
        // command ends with kDone.
        std::string text =
            m.status == Status::Ok
                ? "风向 " + fixedText(m.reading.degrees(), 1) + "°\n"
                : "风向 超出量程（寄存器 0 为 " + std::to_string(m.reading.raw) + "）\n";
        // One register has no columns of its own: register 0 is the direction.
        Values registers{{}, inv.registers > 1 ? inv.registers : 0};
        // With one register, columns is 0 and the loop adds nothing; with 2, registers 0 and 1 are
        // both listed, the direction's raw value included.
        for (int i = 0; i < registers.columns; ++i) {
            registers.values.push_back(m.registerAt(static_cast<std::size_t>(i)));
            text += "寄存器 " + std::to_string(i) + "  " + std::to_string(registers.values.back()) +
                    "\n";
        }
        // The direction stays an empty value when out of range, so the status field is what tells
        // a reader why there is no number.
        const FieldLine line{
            {"station", inv.station},
            {"function", inv.function},
            {"status", std::string(statusName(m.status))},
            {"direction", m.status == Status::Ok ? Value(Fixed{m.reading.degrees(), 1}) : Value()},
            {"registers", registers}};
        context.printer.print(line, text);
        context.finish(kDone);
    });
}

namespace {

// Serves both the plain query, where `written` is empty, and the check after a write, where it
// holds the value the sensor must now return.
void readCoefficient(const CommandContext& context, std::optional<int> written)
{
    const Invocation& inv = context.invocation;
    const auto frame =
        rtu::parameterReadFrame(byteOf(inv.station), byteOf(inv.function), kCoefficientRegister);
    context.engine.start(context.request(frame), [&context, frame, written](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome != Outcome::Answered) {
            context.fail(requestFailure(context, result, stationName(inv.station)));
            return;
        }
        const auto decoded =
            rtu::decodeReply(rtu::ReplyKind::ParameterRead, 7, result.reply, frame);
        // Without a value, `refused` holds the reason; the value may be dereferenced only past
        // this check.
        if (!decoded.parameterValue) {
            context.fail(refused(stationName(inv.station), decoded.refused));
            return;
        }
        const int value = *decoded.parameterValue;
        // A well-formed reply still fails the command if it differs: 3 written and 2 read back
        // ends in read_back, while a plain query accepts whatever value comes.
        if (written && value != *written) {
            context.fail({"read_back", stationName(inv.station),
                          "读回的量程系数 " + std::to_string(value) + " 与写入的 " +
                              std::to_string(*written) + " 不同",
                          kNoValidReply});
            return;
        }
        const FieldLine line{
            {"station", inv.station}, {"coefficient", value}, {"written", written.has_value()}};
        context.printer.print(line, "量程系数 " + std::to_string(value) +
                                        (written ? "（已写入并读回）\n" : "\n"));
        context.finish(kDone);
    });
}

} // namespace

void runCoefficient(const CommandContext& context)
{
    const Invocation& inv = context.invocation;
    if (!inv.value) {
        readCoefficient(context, std::nullopt);
        return;
    }
    const auto frame = rtu::parameterWriteFrame(byteOf(inv.station), kCoefficientRow,
                                                static_cast<std::uint16_t>(*inv.value));
    // The read-back starts only from this callback, once the write has been echoed, so it cannot
    // overtake the write.
    context.engine.start(context.request(frame), [&context, frame](const Result& result) {
        const Invocation& inv = context.invocation;
        if (result.outcome != Outcome::Answered) {
            context.fail(requestFailure(context, result, stationName(inv.station)));
            return;
        }
        // The write is answered by its echo.
        if (!std::equal(frame.begin(), frame.end(), result.reply.begin(), result.reply.end())) {
            context.fail({"not_echoed", stationName(inv.station),
                          "对写入的应答不是请求的回显：" + rtu::replyText(result.reply),
                          kNoValidReply});
            return;
        }
        readCoefficient(context, inv.value);
    });
}

namespace {

// Needs inv.value to be set, as it is dereferenced unchecked; runAddress() calls it only on the
// branch where a new address was given.
void confirmAddress(const CommandContext& context)
{
    const Invocation& inv = context.invocation;
    const int now = *inv.value;
    const auto frame = context.measurement(now, 1);
    context.engine.start(context.request(frame, kConfirmRetries), [&context, now,
                                                                   frame](const Result& result) {
        const Invocation& inv = context.invocation;
        // One register is enough, since only the fact of an answer matters: a direction out of
        // range confirms the address as well as a valid one.
        const Measurement m = measure(result, frame, 1);
        // An exception from the new address still proves it answers there.
        if (!m.answered() && m.status != Status::Exception) {
            // The note keeps the detailed cause, while the failure after it names both the old and
            // the new address.
            context.report.note(
                requestFailure(context, result, "新地址 " + std::to_string(now)).message());
            context.fail(
                {"not_confirmed",
                 "地址 " + std::to_string(inv.station) + " → " + std::to_string(now), "未能确认",
                 result.outcome == Outcome::PortFailed ? kPortUnavailable : kNoValidReply});
            return;
        }
        const FieldLine line{{"old", inv.station}, {"address", now}, {"confirmed", true}};
        context.printer.print(line, "地址 " + std::to_string(inv.station) + " → " +
                                        std::to_string(now) + "（已在 " + std::to_string(now) +
                                        " 确认）\n");
        context.finish(kDone);
    });
}

} // namespace

void runAddress(const CommandContext& context)
{
    const Invocation& inv = context.invocation;
    if (!inv.value) {
        // The query frame takes no station, so failures here are labelled as an address query
        // instead of with a station's name.
        const auto frame = rtu::addressReadFrame();
        context.engine.start(context.request(frame), [&context, frame](const Result& result) {
            if (result.outcome != Outcome::Answered) {
                context.fail(requestFailure(context, result, "地址查询"));
                return;
            }
            const auto decoded = rtu::decodeReply(rtu::ReplyKind::Address, 7, result.reply, frame);
            if (!decoded.address) {
                context.fail(refused("地址查询", decoded.refused));
                return;
            }
            const int address = *decoded.address;
            context.printer.print({{"address", address}}, "地址 " + std::to_string(address) + "\n");
            context.finish(kDone);
        });
        return;
    }
    // Goes to the old address and carries the new one; only the confirming read is sent to the new
    // address.
    const auto frame = rtu::addressChangeFrame(byteOf(inv.station), byteOf(*inv.value));
    context.engine.start(context.request(frame), [&context, frame](const Result& result) {
        const Invocation& inv = context.invocation;
        // These two end the command at once: the station has answered with an exception, or there
        // is no port left to confirm through.
        if (result.outcome == Outcome::Exception || result.outcome == Outcome::PortFailed) {
            context.fail(requestFailure(context, result, stationName(inv.station)));
            return;
        }
        // The change may have been made all the same, whatever came back:
        // whether the sensor answers at the new address is what counts.
        if (result.outcome != Outcome::Answered) {
            context.report.note(
                requestFailure(context, result, stationName(inv.station)).message());
        } else if (const auto decoded =
                       rtu::decodeReply(rtu::ReplyKind::Address, 6, result.reply, frame);
                   !decoded.address) {
            // Only the message is used; the failure's exit code is dropped, because the command
            // has not failed yet.
            context.report.note(refused(stationName(inv.station), decoded.refused).message());
        }
        // Reached after a good reply, a refused one, a damaged one or a time-out. Changing 1 to 2
        // with the reply lost leaves a note, and still ends in kDone if address 2 then answers.
        confirmAddress(context);
    });
}

} // namespace cli

/*
 * Sends one raw frame over an open serial port, reports the first frame that comes back, and turns
 * the outcome into an exit code. The frame is written whole and the moment noted; from there a
 * broadcast waits only until its bytes and the gap after them have passed, while any other frame
 * enters a read loop. That loop passes bytes and the time to an RtuFramer until it yields a frame
 * or the deadline for a first byte goes by. What was exchanged is printed and flushed before any
 * failure is reported, so the bytes are shown even for a damaged or exception reply.
 */
#include "cli/SendFrame.h"

#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/LineTiming.h"
#include "link/Protocol.h"
#include "link/RtuFramer.h"

#include <QSerialPort>

#include <algorithm>
#include <chrono>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write may wait for the line to take the frame.
constexpr int kWriteWaitMs = 1000;

// Steady time, so setting the system clock cannot stretch or cut a wait; every deadline below is
// in these nanoseconds.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Drops the one character requestText leaves after the last byte. The check matters because
// pop_back on an empty string is undefined.
std::string hexOf(std::span<const std::uint8_t> bytes)
{
    std::string text = rtu::requestText(bytes);
    if (!text.empty()) {
        text.pop_back();
    }
    return text;
}

// Whole milliseconds to wait for `untilNs`, at least one while it is ahead.
int waitMs(std::int64_t untilNs)
{
    // Rounds up so that a wait does not end just short of its deadline: 1,200,000 ns left gives 2
    // ms, not 1. The cap of 60,000 keeps the cast to int in range; callers loop, so a longer wait
    // is simply taken in pieces.
    const std::int64_t left = untilNs - nowNs();
    return left <= 0
               ? 0
               : static_cast<int>(std::min<std::int64_t>((left + 999'999) / 1'000'000, 60'000));
}

Failure portFailure(const Invocation& invocation, const QSerialPort& line)
{
    return {"port_lost", "串口 " + invocation.port, "出错：" + line.errorString().toStdString(),
            kPortUnavailable};
}

} // namespace

// The frame must hold at least one byte, as its first is read as the station.
int sendFrame(const Invocation& invocation, QSerialPort& line, Printer& printer, Report& report)
{
    const std::vector<std::uint8_t>& frame = invocation.frame;
    const rtu::FrameMeaning request = rtu::describeFrame(rtu::Direction::Request, frame);
    FieldLine record{{"sent", hexOf(frame)}};
    std::string text =
        "发送  " + hexOf(frame) + "  " + request.words + "；CRC " + request.crc.text + "\n";

    // write only hands the bytes to Qt's buffer; the wait after it pushes them to the system. A
    // short count or bytes still left in the buffer is treated as a lost port.
    const auto written =
        line.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    // Waiting returns false too when nothing is left to write.
    if (written != static_cast<qint64>(frame.size()) ||
        (!line.waitForBytesWritten(kWriteWaitMs) && line.bytesToWrite() > 0)) {
        report.failure(portFailure(invocation, line));
        return kPortUnavailable;
    }
    // Taken once Qt's buffer is empty, though the hardware may still be shifting bits out. That is
    // why the deadlines below add the frame's time on the wire.
    const std::int64_t sentAt = nowNs();
    const std::int64_t wire =
        rtu::wireTimeNs(static_cast<std::int64_t>(frame.size()), invocation.baud);
    if (frame[0] == 0) {
        // Closing the port puts its old settings back at once: the frame
        // must be on the wire, and past its silence, before the program
        // ends.
        const std::int64_t quietBy = sentAt + wire + rtu::interFrameGapNs(invocation.baud);
        while (nowNs() < quietBy) {
            line.waitForReadyRead(std::max(1, waitMs(quietBy)));
            // Whatever arrives meanwhile is read and dropped, so the next wait sleeps for new
            // bytes.
            line.readAll();
        }
        printer.print(record, text + "（广播帧：没有站会应答，不等应答）\n");
        printer.flush();
        return kDone;
    }

    // The reply's first byte may come once the request has been on the wire
    // and the time-out has passed after that.
    const std::int64_t firstByteBy =
        sentAt + wire + std::chrono::nanoseconds(invocation.timeout).count();
    rtu::RtuFramer framer(invocation.baud, rtu::Direction::Reply);
    std::vector<rtu::ReceivedFrame> frames;
    while (frames.empty()) {
        // Once a frame has begun, the framer's own deadline replaces the time-out: a reply whose
        // first byte came in time is read to its end even if that runs past firstByteBy.
        const std::int64_t until = framer.open() ? *framer.deadlineNs() : firstByteBy;
        if (!framer.open() && nowNs() >= firstByteBy) {
            break;
        }
        if (line.waitForReadyRead(std::max(1, waitMs(until)))) {
            const QByteArray bytes = line.readAll();
            framer.push(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())),
                        nowNs(), frames);
        } else if (line.error() != QSerialPort::NoError &&
                   line.error() != QSerialPort::TimeoutError) {
            // Running out of time also sets an error on the port, so TimeoutError counts as
            // silence and any other error as a lost port.
            report.failure(portFailure(invocation, line));
            return kPortUnavailable;
        }
        // The framer needs the time even when no byte came, since silence is what ends a frame.
        framer.poll(nowNs(), frames);
    }
    if (frames.empty()) {
        printer.print(record, text);
        printer.flush();
        report.failure({"timeout", "send",
                        "无应答（超时 " + std::to_string(invocation.timeout.count()) + " ms）",
                        kNoValidReply});
        return kNoValidReply;
    }

    const rtu::ReceivedFrame& reply = frames.front();
    const rtu::FrameMeaning meaning = rtu::describeFrame(rtu::Direction::Reply, reply.bytes, frame);
    // Runs from the end of the write to the reply's last byte: 23,456,789 ns is 23.457 in the
    // record and 23.46 in the text.
    const double replyMs = static_cast<double>(reply.lastNs - sentAt) / 1e6;
    record.resize(5);
    record[1] = {"reply", hexOf(reply.bytes)};
    record[2] = {"meaning", meaning.words};
    record[3] = {"crc", meaning.crc.text};
    record[4].key = "reply_ms";
    record[4].value = Fixed{replyMs, 3};
    text += "接收  " + hexOf(reply.bytes) + "  " + meaning.words + "；CRC " + meaning.crc.text +
            "；" + fixedText(replyMs, 2) + " ms\n";
    printer.print(record, text);
    printer.flush();

    // The CRC is judged before the exception bit, because in a damaged reply that bit may itself
    // be wrong.
    if (meaning.crc.status != rtu::CrcStatus::Correct) {
        report.failure(
            {"bad_crc", "send", "应答损坏（CRC " + meaning.crc.text + "）", kNoValidReply});
        return kNoValidReply;
    }
    // An exception reply carries station, function with the top bit set, then the code: 01 83 02
    // refuses function 3 with code 2.
    if (reply.bytes.size() >= 3 && (reply.bytes[1] & rtu::kExceptionBit) != 0) {
        const std::string name = rtu::exceptionName(reply.bytes[2]);
        report.failure({"exception", "send",
                        "以异常 " + rtu::FormatHex(reply.bytes[2]) + "（" +
                            (name.empty() ? std::string("未知异常") : name) + "）应答",
                        kException});
        return kException;
    }
    return kDone;
}

} // namespace cli

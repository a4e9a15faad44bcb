/*
 * Carries one invocation from opening its output and serial port to an exit code. Send, verify and
 * listen branch off to their own runs; the other commands share one request core, run from the
 * loop, and end through the context's finish callback. Once the port is open, each path returns
 * through closeOutput, so an output failure replaces the command's own code. Objects refer to one
 * another by reference or pointer, so the order in which the locals are declared matters.
 */
#include "cli/Commands.h"

#include "bus/LineOpening.h"
#include "bus/RequestCore.h"
#include "cli/CommandContext.h"
#include "cli/LateReplies.h"
#include "cli/Listen.h"
#include "cli/Loop.h"
#include "cli/OneShot.h"
#include "cli/OutputFile.h"
#include "cli/PortLine.h"
#include "cli/Printer.h"
#include "cli/Report.h"
#include "cli/Scan.h"
#include "cli/SendFrame.h"
#include "cli/StopSignal.h"
#include "cli/TrafficLines.h"
#include "cli/Verify.h"
#include "cli/Watch.h"

#include <QSerialPort>

#include <memory>

namespace cli {

namespace {

// What the request core's tap feeds: the late replies, -v's lines and the
// search's own look for a station answering late. The tap holds a pointer
// to it alone, which std::function keeps without an allocation.
struct TrafficSeen
{
    LateReplies& late;
    Report& report;
    // Both pointers are null unless runCommand sets them: lines with verbose, scan for the scan
    // command.
    TrafficLines* lines = nullptr;
    Scan* scan = nullptr;
    bool hinted = false;

    void operator()(const bus::Traffic& traffic)
    {
        // Goes first, so that the count tested below is read after late has seen this traffic; the
        // trafficLines that lines points to is built on the same late.
        late.see(traffic);
        if (lines != nullptr) {
            lines->show(traffic);
        }
        if (scan != nullptr) {
            scan->see(traffic);
        }
        // The hint is given once in a run, however many replies come late.
        if (late.count() > 0 && !hinted) {
            hinted = true;
            report.note("应答晚于超时，请加大 --timeout-ms");
        }
    }
};

Failure outputFailure(const OutputFile& out)
{
    return {"output", out.name(), out.failureText(), kOutputFailed};
}

// verify: its own request core, which it makes again when the line comes
// back after a loss.
int runVerify(const Invocation& invocation, Loop& loop, QSerialPort& line, const QString& device,
              Printer& printer, Report& report, const OutputFile& out)
{
    LateReplies late;
    TrafficLines trafficLines(late);
    // Stays an empty function without verbose, and then late is not fed either.
    bus::RequestCore::Tap tap;
    if (invocation.verbose) {
        tap = [&late, &trafficLines](const bus::Traffic& traffic) {
            late.see(traffic);
            trafficLines.show(traffic);
        };
    }
    int exitCode = kDone;
    bool finished = false;
    Verify verify(loop, invocation, line, device, printer, report, tap, [&](int code) {
        // The first code wins: an abandon(kOutputFailed) that arrives after the run has finished
        // changes nothing here, and closeOutput still looks at the output afterwards.
        if (!finished) {
            finished = true;
            exitCode = code;
            loop.exit(code);
        }
    });
    // Declared after verify, so it is destroyed before the object its callback refers to.
    StopSignal stop(loop, [&] { verify.interrupt(); });
    printer.onFailure([&] {
        report.failure(outputFailure(out));
        verify.abandon(kOutputFailed);
    });
    loop.post([&] { verify.start(); });
    loop.run();
    return exitCode;
}

} // namespace

int runCommand(const Invocation& invocation, const QString& programFolder)
{
    // The report is tied to standard output before any file is opened, so a file that cannot be
    // opened can still be reported.
    OutputFile standardOutput;
    Report report(invocation.format, standardOutput);
    std::unique_ptr<OutputFile> file;
    if (invocation.output) {
        file = std::make_unique<OutputFile>(OutputFile::kFile);
        if (const auto why = file->open(*invocation.output, invocation.append)) {
            report.failure({"output", *invocation.output, *why, kOutputFailed});
            return kOutputFailed;
        }
    }
    // Command output goes to the file when one was asked for, while report stays on standard
    // output.
    OutputFile& out = file ? *file : standardOutput;

    const QString port = QString::fromStdString(invocation.port);
    const QString device = bus::portDevice(port, programFolder);
    QSerialPort line;
    // Listening never writes: the port is opened for reading only.
    const QIODevice::OpenMode mode =
        invocation.command == Command::Listen ? QIODevice::ReadOnly : QIODevice::ReadWrite;
    // Without a device found for it, the port text is tried as typed.
    if (const auto error = bus::openLine(line, device.isEmpty() ? port : device, invocation.baud,
                                         serial::systemInventory(), mode)) {
        report.failure({"port_unavailable",
                        {},
                        serial::openFailureText(*error).toStdString(),
                        kPortUnavailable});
        return kPortUnavailable;
    }

    Loop loop;
    Printer printer(loop, invocation, out);
    // The last lines, and closing the file: a failure there is a failure of
    // the run however it went.
    const auto closeOutput = [&](int code) {
        // An output that had already failed is neither closed nor reported again here. failed() is
        // asked once more after the close: a command that ended with 0 returns 6 if it is set by
        // then.
        if (!out.failed() && !out.close()) {
            report.failure(outputFailure(out));
        }
        return out.failed() ? kOutputFailed : code;
    };
    if (invocation.command == Command::Send) {
        return closeOutput(sendFrame(invocation, line, printer, report));
    }
    if (invocation.command == Command::Verify) {
        return closeOutput(runVerify(invocation, loop, line, device.isEmpty() ? port : device,
                                     printer, report, out));
    }
    if (invocation.command == Command::Listen) {
        return closeOutput(listen(invocation, loop, line, printer, report,
                                  [&] { report.failure(outputFailure(out)); }));
    }

    // Declared before the engine, which holds on to it, and so destroyed after it.
    const std::unique_ptr<bus::Line> serial = portLine(loop, line, invocation.baud);
    bus::RequestCore engine(*serial);
    LateReplies late;
    TrafficLines trafficLines(late);
    TrafficSeen seen{late, report};
    const bus::RequestCore::Tap tap = [seen = &seen](const bus::Traffic& traffic) {
        (*seen)(traffic);
    };
    if (invocation.verbose) {
        seen.lines = &trafficLines;
    }

    int exitCode = kDone;
    bool finished = false;
    CommandContext context{invocation, engine, printer, report, late, tap, [&](int code) {
                               if (finished) {
                                   return;
                               }
                               // What waits to be written goes first: its
                               // failure decides the exit code.
                               printer.flush();
                               // Tested again because the flush can run the failure handler set
                               // below. If that calls finish with 6, the inner call has already
                               // set finished, and the outer code, say 0, is dropped.
                               if (!finished) {
                                   finished = true;
                                   exitCode = code;
                                   loop.exit(code);
                               }
                           }};

    std::unique_ptr<Watch> watch;
    std::unique_ptr<Scan> scan;
    // Last of the three, so it is destroyed before the watch or scan its callback uses. For read,
    // coefficient and address none of them is made.
    std::unique_ptr<StopSignal> stop;
    switch (invocation.command) {
    case Command::Watch:
        watch = std::make_unique<Watch>(loop, context);
        stop = std::make_unique<StopSignal>(loop, [&] { watch->interrupt(); });
        break;
    case Command::Scan:
        scan = std::make_unique<Scan>(context);
        // Set before the tap is installed and the scan started, so the search misses none of its
        // traffic.
        seen.scan = scan.get();
        scan->setRateSwitch([&](int rate) {
            const auto why = setPortLineRate(*serial, line, rate);
            // The core is retimed only once the new rate has been taken; a refusal leaves it alone
            // and hands the reason back to the scan.
            if (!why) {
                engine.retime();
            }
            return why;
        });
        stop = std::make_unique<StopSignal>(loop, [&] { scan->interrupt(); });
        break;
    default:
        break;
    }
    printer.onFailure([&] {
        report.failure(outputFailure(out));
        // A watch or scan is ended through its own abandon; a command without such an object is
        // finished directly.
        if (watch) {
            watch->abandon(kOutputFailed);
        } else if (scan) {
            scan->abandon(kOutputFailed);
        } else {
            context.finish(kOutputFailed);
        }
    });
    // Other runs get no tap here, though the context carries it in any case.
    if (invocation.verbose || scan) {
        engine.setTap(tap);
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
        // These three returned above and do not reach this loop.
        case Command::Send:
        case Command::Verify:
        case Command::Listen:
            break;
        }
    });
    loop.run();
    engine.cancel();
    // The tap points to seen, which is declared after the engine and so destroyed before it; the
    // engine must not keep that pointer.
    engine.setTap({});
    return closeOutput(exitCode);
}

} // namespace cli

#pragma once

#include "bus/RequestCore.h"
#include "cli/CommandLine.h"
#include "cli/Loop.h"
#include "cli/OperatorInput.h"
#include "cli/Printer.h"
#include "cli/Report.h"
#include "cli/Turntable.h"
#include "verify/VerificationRecord.h"
#include "verify/VerificationRun.h"

#include <QSerialPort>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cli {

// verify: a verification run on the command line. It reads the range
// coefficient, then polls every --interval-ms and feeds each reading to the
// run, while each step is set up by the turntable's command (then recorded
// once settled) or by the operator at a prompt (recorded on Enter). A line
// lost during the run is looked for every 500 ms and reopened; the step
// under way starts its readings again. One line per step; at the end the
// record's files, a summary on standard error and the exit code of the
// verdict.
class Verify
{
public:
    // `port` is open on `device`; `tap`, when set, sees every frame (-v).
    Verify(Loop& loop, const Invocation& invocation, QSerialPort& port, const QString& device,
           Printer& printer, Report& report, bus::RequestCore::Tap tap,
           std::function<void(int)> finish);
    ~Verify();
    Verify(const Verify&) = delete;
    Verify& operator=(const Verify&) = delete;

    void start();
    // Ctrl-C or SIGTERM: the run ends as aborted, and is recorded.
    void interrupt();
    // The output failed (already told): the run ends as aborted, is
    // recorded, and the program ends with `exitCode`.
    void abandon(int exitCode);

    static verify::RunSettings settingsOf(const VerifyOptions& options);
    static constexpr std::chrono::milliseconds kLookForLineEvery{500};
    static constexpr std::chrono::seconds kPatience{10};

private:
    void openLine();
    void closeLine();
    void readCoefficient();
    void onTick();
    void polled(const bus::Result& result);
    void lose(const std::string& why);
    void lookForLine();

    void beginStep();
    void turned(const std::string& why);
    void answered(std::string_view line);
    void apply(verify::Update update);
    void notePhase();
    void printStep(const verify::StepResult& step);
    void end();
    // Writes the record and its certificate; the failure's exit code, or 0.
    int writeRecord(const verify::RunSummary& summary);
    void summarize(const verify::RunSummary& summary) const;

    Loop& m_loop;
    const Invocation& m_invocation;
    QSerialPort& m_port;
    QString m_device;
    Printer& m_printer;
    Report& m_report;
    bus::RequestCore::Tap m_tap;
    std::function<void(int)> m_finish;

    std::unique_ptr<bus::Line> m_line;
    std::unique_ptr<bus::RequestCore> m_engine;
    rtu::RequestFrame m_poll{};
    Loop::Timer m_tick;
    Loop::Timer m_lookForLine;
    Loop::Timer m_patienceTimer;
    bool m_down = false;

    verify::VerificationRun m_run;
    verify::VerificationRecord m_record;
    verify::VerificationRun::Phase m_phase = verify::VerificationRun::Phase::Watching;
    long long m_waited = 0; // seconds the step has waited to settle
    std::unique_ptr<Turntable> m_turntable;
    OperatorInput m_input;
    bool m_ended = false;
    int m_abandonedWith = 0;
    QString m_recordPath;
    QString m_certificatePath;
};

} // namespace cli

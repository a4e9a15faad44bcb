/*
 * Drives a verification run over one serial line, from the first request to the saved record and
 * certificate. After one register has been read, a periodic tick polls the sensor and feeds each
 * reading to m_run, which holds the state of the steps. Readings, typed answers, the turntable's
 * end and line losses all come back as an Update, and apply turns that into printed steps, the
 * next step or the end. A lost line is closed, looked for and reopened while the run is kept. Once
 * m_ended is set, callbacks that still arrive return without acting, so the finish callback is not
 * reached a second time through them.
 */
#include "cli/Verify.h"

#include "bus/LineOpening.h"
#include "cli/CommandContext.h"
#include "cli/FieldLine.h"
#include "cli/Measurement.h"
#include "cli/PortLine.h"
#include "link/ReplyDecoder.h"
#include "util/AppFolders.h"
#include "verify/RecordFiles.h"
#include "verify/RecordNames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <variant>

namespace cli {

namespace {

using bus::Outcome;
using bus::Result;
using Phase = verify::VerificationRun::Phase;

constexpr std::uint8_t kCoefficientRegister = 5;
// The certificate is drawn by a program of its own (Qt Gui), beside this one.
constexpr char kCertificateProgram[] = "wx7140d-certificate";
constexpr int kCertificateWaitMs = 120'000;

std::string utf8(std::string_view text)
{
    return std::string(text);
}

std::string degrees(double value, int decimals)
{
    return fixedText(value, decimals) + "°";
}

std::string signedDegrees(double value)
{
    std::string text = fixedText(value, 2);
    if (text == "-0.00") {
        text = "0.00";
    }
    return (value > 0 && text != "0.00" ? "+" : "") + text + "°";
}

// A missing measurement stays an empty value, so it cannot be mistaken for a measured 0.
Value fixedOrNone(const std::optional<double>& value, int decimals)
{
    return value ? Value(Fixed{*value, decimals}) : Value();
}

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// Points that do not parse leave settings.points at its default, while pointsText keeps what was
// typed.
verify::RunSettings Verify::settingsOf(const VerifyOptions& options)
{
    verify::RunSettings settings;
    settings.pointsText = options.points;
    const auto points = verify::parseReferencePoints(options.points);
    if (const auto* parsed = std::get_if<std::vector<verify::Tenths>>(&points)) {
        settings.points = *parsed;
    }
    settings.bothWays = options.bothWays;
    settings.toleranceDeg = options.toleranceDeg;
    settings.samples = static_cast<std::size_t>(options.samples);
    settings.settle.spanMs = options.settleMs;
    settings.settle.bandDeg = options.settleDeg;
    return settings;
}

Verify::Verify(Loop& loop, const Invocation& invocation, QSerialPort& port, const QString& device,
               Printer& printer, Report& report, bus::RequestCore::Tap tap,
               std::function<void(int)> finish)
    : m_loop(loop), m_invocation(invocation), m_port(port), m_device(device), m_printer(printer),
      m_report(report), m_tap(std::move(tap)), m_finish(std::move(finish)),
      m_tick(loop, [this] { onTick(); }), m_lookForLine(loop, [this] { lookForLine(); }),
      m_patienceTimer(loop,
                      [this] {
                          // Counts whole periods since settling began; notePhase sets it back to
                          // zero for each new wait.
                          m_waited += kPatience.count();
                          say("仍在等待稳定（已等 " + std::to_string(m_waited) + " 秒）…\n");
                      }),
      m_run(settingsOf(invocation.verify)),
      m_input(
          loop, [this](std::string_view line) { answered(line); },
          [this] {
              say("标准输入已结束：校验中止\n");
              apply(m_run.abort());
          })
{
    // Built once: each poll sends this same frame, and measure reads the reply against it.
    m_poll = rtu::queryFrame(static_cast<std::uint8_t>(invocation.station),
                             static_cast<std::uint8_t>(invocation.function), 0, 1);
    if (!invocation.verify.turntable.empty()) {
        // Its presence decides how steps advance: with a turntable its command's end moves the run
        // on, without one a typed line does.
        m_turntable = std::make_unique<Turntable>(loop, invocation.verify.turntable);
    }
    openLine();
}

Verify::~Verify()
{
    // Drops a request under way, whose callback holds a pointer to this object.
    if (m_engine) {
        m_engine->cancel();
    }
}

// ---- The line -------------------------------------------------------------------

void Verify::openLine()
{
    // The request core works on *m_line, so the line is made first here and released last in
    // closeLine.
    m_line = portLine(m_loop, m_port, m_invocation.baud);
    m_engine = std::make_unique<bus::RequestCore>(*m_line);
    if (m_tap) {
        m_engine->setTap(m_tap);
    }
}

// Undoes openLine in reverse, then closes the port. The empty m_engine it leaves is also the sign
// by which onTick and lookForLine know there is no line.
void Verify::closeLine()
{
    if (m_engine) {
        m_engine->cancel();
        m_engine->setTap({});
    }
    m_engine.reset();
    m_line.reset();
    m_port.close();
}

// Fills in what is known before the first step; the end time and the summary are added in
// writeRecord. The settings are taken from m_run, so the record holds those the run really uses.
void Verify::start()
{
    m_record.program = QStringLiteral("wx7140d");
    m_record.started = QDateTime::currentDateTime();
    m_record.operatorName = QString::fromStdString(m_invocation.verify.operatorName).trimmed();
    m_record.serial = verify::cleanSerial(QString::fromStdString(m_invocation.verify.serial));
    m_record.station = m_invocation.station;
    m_record.port = QString::fromStdString(m_invocation.port);
    m_record.baudRate = m_invocation.baud;
    m_record.settings = m_run.settings();
    say("校验 " + m_record.serial.toStdString() + "（" + stationName(m_invocation.station) + "，" +
        m_invocation.port + "，" + std::to_string(m_invocation.baud) + " 波特）：" +
        std::to_string(m_run.plan().size()) + " 步，允许误差 ±" +
        fixedText(m_run.settings().toleranceDeg, 1) + "°\n");
    readCoefficient();
}

// Also serves as the check that a sensor is there: polling and the first step start only from its
// callback, after an answer or an exception. An unusable coefficient costs a note, but silence,
// damage or a failed port ends the run.
void Verify::readCoefficient()
{
    const auto frame = rtu::parameterReadFrame(static_cast<std::uint8_t>(m_invocation.station),
                                               static_cast<std::uint8_t>(m_invocation.function),
                                               kCoefficientRegister);
    const bus::Request request{frame, m_invocation.timeout, m_invocation.retries};
    // The callback keeps its own copy of the frame, since decoding the reply needs the request
    // after this method has returned.
    m_engine->start(request, [this, frame](const Result& result) {
        if (m_ended) {
            return;
        }
        const std::string who = stationName(m_invocation.station);
        switch (result.outcome) {
        case Outcome::Answered: {
            const auto decoded =
                rtu::decodeReply(rtu::ReplyKind::ParameterRead, 7, result.reply, frame);
            if (decoded.parameterValue) {
                m_record.rangeCoefficient = static_cast<quint16>(*decoded.parameterValue);
                say("量程系数 " + std::to_string(*decoded.parameterValue) + "\n");
            } else {
                m_report.note(who + "：量程系数的应答不符（" + refusalText(decoded.refused) +
                              "），记录中不写量程系数");
            }
            break;
        }
        case Outcome::Exception:
            // The sensor answers, but not with a coefficient: the run can go
            // on, the record says it was not read.
            m_report.note(who + "：量程系数未能读出（以" + exceptionText(result.exceptionCode) +
                          "应答），记录中不写量程系数");
            break;
        case Outcome::PortFailed:
            // Finishes without going through end(), so a run that took no step leaves no record or
            // certificate.
            m_ended = true;
            m_report.failure({"port_lost", "串口 " + m_invocation.port,
                              "出错：" + result.portError.toStdString(), kPortUnavailable});
            m_finish(kPortUnavailable);
            return;
        case Outcome::TimedOut:
        case Outcome::Damaged:
            // Nothing answers: the wrong port, station or rate, before anything
            // is turned.
            m_ended = true;
            m_report.failure(
                {result.outcome == Outcome::TimedOut ? "timeout" : "bad_crc", who,
                 result.outcome == Outcome::TimedOut
                     ? "无应答（超时 " + std::to_string(m_invocation.timeout.count()) + " ms）"
                     : "应答损坏（CRC 错误或不完整）",
                 kNoValidReply});
            m_finish(kNoValidReply);
            return;
        }
        // Polling starts before the first step is announced, and goes on between steps.
        m_tick.startEvery(m_invocation.interval);
        beginStep();
    });
}

// A tick that finds a request still under way is dropped, not queued. With a 100 ms interval and a
// request that takes 250 ms with its retries, the ticks at 100 and 200 ms after it pass unused and
// the one at 300 ms asks again.
void Verify::onTick()
{
    if (m_ended || m_down || !m_engine || m_engine->busy()) {
        return;
    }
    const bus::Request request{m_poll, m_invocation.timeout, m_invocation.retries};
    m_engine->start(request, [this](const Result& result) { polled(result); });
}

void Verify::polled(const Result& result)
{
    if (m_ended) {
        return;
    }
    // Only a failed port counts as losing the line; a time-out or a damaged reply costs just this
    // one reading.
    if (result.outcome == Outcome::PortFailed) {
        lose(result.portError.toStdString());
        return;
    }
    Measurement m = measure(result, m_poll, 1);
    if (!m.answered()) {
        return; // a poll that found nothing: the run waits for the next
    }
    // Both times are those of handling the reply, not of sending the request. The steady one keeps
    // intervals between readings right when the system clock is set; the other gives the time of
    // day.
    m.reading.monoMs = steadyMs();
    m.reading.wallMs = wallMs();
    apply(m_run.feed(m.reading));
}

void Verify::lose(const std::string& why)
{
    if (m_down) {
        return;
    }
    // Set at once, because the line is closed only later from the loop: it keeps onTick from
    // starting a request on the failed port, and a second failure from starting the search again.
    m_down = true;
    say("线路中断（" + why + "），每 " + std::to_string(kLookForLineEvery.count()) +
        " ms 查找一次，恢复后本步重新取读数…\n");
    // From the loop: this may be the request core's own call back.
    m_loop.post([this] { closeLine(); });
    m_lookForLine.startEvery(kLookForLineEvery);
    // The run is told last, when the search for the line is already going.
    apply(m_run.lineLost());
}

void Verify::lookForLine()
{
    // While m_engine exists the posted closeLine has not run yet, so the port must not be opened
    // again. The device path is checked first, so an unplugged adapter costs only a file lookup
    // each time.
    if (m_ended || m_engine || !QFileInfo::exists(m_device)) {
        return;
    }
    if (bus::openLine(m_port, m_device, m_invocation.baud)) {
        return; // there, but not to be had yet: looked for again
    }
    m_lookForLine.stop();
    // The new request core must exist before m_down is cleared and the run is told the line is
    // back.
    openLine();
    m_down = false;
    say("线路已恢复\n");
    apply(m_run.lineRestored());
}

// ---- The steps --------------------------------------------------------------------

void Verify::beginStep()
{
    // No current step means there is nothing left to ask for.
    const auto step = m_run.currentStep();
    if (m_ended || !step) {
        return;
    }
    const std::string where =
        verify::referenceText(step->reference) + "（" + utf8(verify::turnText(step->turn)) + "）";
    const std::string number =
        "步骤 " + std::to_string(step->number) + "/" + std::to_string(m_run.plan().size());
    if (m_turntable) {
        // Called before the message is built, because turn() sets the text that shown() returns.
        m_turntable->turn(verify::angleText(step->reference), utf8(verify::turnCode(step->turn)),
                          [this](const std::string& why) { turned(why); });
        say(number + "：转台转到 " + where + "：" + m_turntable->shown() + "\n");
        return;
    }
    say(number + "：转到 " + where + "，稳定后按回车（s 回车跳过，q 回车中止）\n");
    // Asks for a single line; an answer that is not understood has to call await again.
    m_input.await();
}

// An empty why means the command exited with 0. A failure aborts the run through apply, so the
// steps already done take the same way to the record as after an abort by hand.
void Verify::turned(const std::string& why)
{
    if (m_ended) {
        return;
    }
    if (!why.empty()) {
        m_report.failure({"turntable", "转台命令", why, kAborted});
        apply(m_run.abort());
        return;
    }
    // The run is told that the sensor is in place before it is asked to record. With a person at
    // the table, the Enter key leads to record() alone.
    apply(m_run.placed());
    apply(m_run.record());
}

void Verify::answered(std::string_view line)
{
    if (m_ended) {
        return;
    }
    // Spaces and tabs around the answer are ignored: " s " skips, and a line of blanks alone
    // counts as Enter.
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        apply(m_run.record());
    } else if (line == "s" || line == "S") {
        apply(m_run.skip());
    } else if (line == "q" || line == "Q") {
        say("校验中止\n");
        apply(m_run.abort());
    } else {
        say("按回车记录本点；s 回车跳过，q 回车中止\n");
        m_input.await();
    }
}

// The one way from the run's state to output and control. The order matters: a change of phase is
// told first, then the finished step is printed, and only then does the run end or go on. An
// update that both finishes a step and ends the run therefore prints that step and starts no
// other.
void Verify::apply(verify::Update update)
{
    if (m_ended) {
        return;
    }
    if (update.live) {
        notePhase();
    }
    if (update.stepDone) {
        // Relies on the step just finished being the last in the results.
        printStep(m_run.results().back());
    }
    if (update.ended) {
        end();
        return;
    }
    if (update.stepDone) {
        beginStep();
    }
}

// Speaks only when the phase changes, though it is called for each live update, so a long wait
// does not repeat its message with every reading.
void Verify::notePhase()
{
    const Phase now = m_run.phase();
    if (now == m_phase) {
        return;
    }
    m_phase = now;
    // Any change of phase ends the reminders; only a new wait with the line up starts them again.
    m_patienceTimer.stop();
    if (now == Phase::Settling && !m_run.lineDown()) {
        m_waited = 0;
        m_patienceTimer.startEvery(kPatience);
        say("等待稳定…\n");
    } else if (now == Phase::Taking) {
        say("已稳定，取 " + std::to_string(m_run.settings().samples) + " 个读数…\n");
    }
}

void Verify::printStep(const verify::StepResult& step)
{
    const verify::RunSummary summary = m_run.summary();
    const std::size_t index = m_run.results().size() - 1;
    std::optional<double> hysteresis;
    // Hysteresis needs both directions of a point, so it goes with the counter-clockwise step: the
    // point whose counterClockwise index is this result's index supplies it. If no point matches,
    // it stays empty.
    for (const verify::PointResult& point : summary.points) {
        if (point.counterClockwise == index) {
            hysteresis = point.hysteresis;
        }
    }
    const bool skipped = step.verdict == verify::StepVerdict::Skipped;
    const std::string verdict = utf8(verify::stepVerdictText(step.verdict));
    std::string text = "步骤 " + std::to_string(step.step.number) + "  " +
                       utf8(verify::turnShortText(step.step.turn)) + "  参考 " +
                       degrees(step.step.referenceDeg(), 1);
    // A skipped step has no figures worth showing, so its text goes straight from the reference to
    // the verdict.
    if (!skipped) {
        text += "  均值 " + (step.mean ? degrees(*step.mean, 2) : "—") + "  误差 " +
                (step.error ? signedDegrees(*step.error) : "—") + "  σθ " +
                (step.sigma ? degrees(*step.sigma, 2) : "—") + "  读数 " +
                std::to_string(step.count);
        if (step.outOfRange > 0) {
            text += "（超出量程 " + std::to_string(step.outOfRange) + "）";
        }
    }
    text += "  " + verdict;
    if (hysteresis) {
        text += "  回差 " + signedDegrees(*hysteresis);
    }
    // The same keys go out in the same order for each step, skipped or not; figures that are
    // missing are empty values.
    const FieldLine line{
        {"step", static_cast<long long>(step.step.number)},
        {"direction", utf8(verify::turnCode(step.step.turn))},
        {"reference_deg", Fixed{step.step.referenceDeg(), 1}},
        {"verdict", verdict},
        {"pass", step.verdict == verify::StepVerdict::Pass},
        {"skipped", skipped},
        {"mean_deg", fixedOrNone(step.mean, 2)},
        {"error_deg", fixedOrNone(step.error, 2)},
        {"sigma_deg", fixedOrNone(step.sigma, 2)},
        {"count", static_cast<long long>(step.count)},
        {"out_of_range", static_cast<long long>(step.outOfRange)},
        {"hysteresis_deg", fixedOrNone(hysteresis, 2)},
    };
    m_printer.print(line, text + "\n");
}

void Verify::interrupt()
{
    if (m_ended) {
        return;
    }
    say("校验中止\n");
    apply(m_run.abort());
}

void Verify::abandon(int exitCode)
{
    // Stored before interrupt(), which can run through end() and read it before returning.
    m_abandonedWith = exitCode;
    interrupt();
}

// Silences every source of events first, since saving takes time and later callbacks must find the
// run over. The record is written before the summary is told because the summary names the files.
// For the exit code, abandon() comes first, then a failed save, then the verdict: a run that
// passed but got no certificate ends with kOutputFailed.
void Verify::end()
{
    m_ended = true;
    m_tick.stop();
    m_lookForLine.stop();
    m_patienceTimer.stop();
    m_input.stop();
    if (m_turntable) {
        // Cancelling also drops the command's callback, so turned() is not called for it.
        m_turntable->cancel();
    }
    // Step lines still held by the printer go out before the summary.
    m_printer.flush();
    const verify::RunSummary summary = m_run.summary();
    const int written = writeRecord(summary);
    summarize(summary);
    if (m_abandonedWith != 0) {
        m_finish(m_abandonedWith);
    } else if (written != 0) {
        m_finish(written);
    } else {
        // A verdict that is neither pass nor fail ends as aborted.
        m_finish(summary.verdict == verify::Verdict::Pass   ? kDone
                 : summary.verdict == verify::Verdict::Fail ? kVerificationFailed
                                                            : kAborted);
    }
}

// Returns 0 when both record and certificate were made, else kOutputFailed. The record comes first
// and stays if the certificate fails, as the other program draws from the saved file.
int Verify::writeRecord(const verify::RunSummary& summary)
{
    m_record.ended = QDateTime::currentDateTime();
    m_record.summary = summary;
    const QString folder = m_invocation.verify.recordDir
                               ? QString::fromStdString(*m_invocation.verify.recordDir)
                               : util::dataFolder(util::DataKind::Records);
    const auto saved = verify::saveRecord(folder, m_record, {});
    if (const auto* why = std::get_if<QString>(&saved)) {
        m_report.failure({"output", {}, "校验记录未能保存：" + why->toStdString(), kOutputFailed});
        return kOutputFailed;
    }
    const verify::SavedRecord& files = std::get<verify::SavedRecord>(saved);
    // Kept before the certificate is tried, so the summary names the record even when the drawing
    // fails.
    m_recordPath = files.files.front();
    const QString pdf = QDir(folder).filePath(files.baseName + QStringLiteral(".pdf"));

    QProcess certificate;
    certificate.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromLatin1(kCertificateProgram));
    certificate.start(program, {m_recordPath, pdf}, QIODevice::ReadOnly);
    // Blocks the loop for up to two minutes; end() has already stopped the timers and the input.
    const bool finished = certificate.waitForFinished(kCertificateWaitMs);
    const std::string said = certificate.readAll().trimmed().toStdString();
    if (!finished || certificate.exitStatus() != QProcess::NormalExit ||
        certificate.exitCode() != 0) {
        // Ends a program that ran out of time; for one that has already exited it does nothing.
        certificate.kill();
        // A program that never started has printed nothing, so its path is named instead of its
        // output.
        std::string why = certificate.error() == QProcess::FailedToStart
                              ? "找不到 " + program.toStdString()
                              : said;
        m_report.failure({"output", pdf.toStdString(), "证书未能生成：" + why, kOutputFailed});
        return kOutputFailed;
    }
    m_certificatePath = pdf;
    return 0;
}

// Each step falls into exactly one of three counts, so they add up to the steps done. A run
// stopped after 7 of 12 steps with 5 passed and 1 skipped shows 7/12 and 1 failed.
void Verify::summarize(const verify::RunSummary& summary) const
{
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    for (const verify::StepResult& step : summary.steps) {
        switch (step.verdict) {
        case verify::StepVerdict::Pass:
            ++passed;
            break;
        case verify::StepVerdict::Skipped:
            ++skipped;
            break;
        // Any verdict other than pass or skipped counts as failed.
        default:
            ++failed;
        }
    }
    const std::string verdict = utf8(verify::verdictText(summary.verdict));
    // With JSON output the summary is one JSON line too, sent through say and not through the
    // printer that carries the step lines.
    if (m_printer.format() == Format::Json) {
        const FieldLine line{
            {"summary", std::string("verify")},
            {"verdict", verdict},
            {"steps_planned", static_cast<long long>(summary.plannedSteps)},
            {"steps", static_cast<long long>(summary.steps.size())},
            {"passed", static_cast<long long>(passed)},
            {"failed", static_cast<long long>(failed)},
            {"skipped", static_cast<long long>(skipped)},
            {"max_abs_error_deg", fixedOrNone(summary.largestError, 2)},
            {"max_abs_hysteresis_deg", fixedOrNone(summary.largestHysteresis, 2)},
            {"record", m_recordPath.isEmpty() ? Value() : Value(m_recordPath.toStdString())},
            {"certificate",
             m_certificatePath.isEmpty() ? Value() : Value(m_certificatePath.toStdString())},
        };
        say(jsonLine(line));
        return;
    }
    std::string text = "结论 " + verdict + "（" + std::to_string(summary.steps.size()) + "/" +
                       std::to_string(summary.plannedSteps) + " 步：合格 " +
                       std::to_string(passed) + "，不合格 " + std::to_string(failed) + "，跳过 " +
                       std::to_string(skipped) + "）\n";
    text += "最大误差 " + (summary.largestError ? degrees(*summary.largestError, 2) : "—") +
            "，最大回差 " +
            (summary.largestHysteresis ? degrees(*summary.largestHysteresis, 2) : "—") + "\n";
    // The certificate is named only after a record, without which it is not drawn.
    if (!m_recordPath.isEmpty()) {
        text += "记录 " + QDir::toNativeSeparators(m_recordPath).toStdString();
        if (!m_certificatePath.isEmpty()) {
            text += "，证书 " + QDir::toNativeSeparators(m_certificatePath).toStdString();
        }
        text += "\n";
    }
    say(text);
}

} // namespace cli

/*
 * Leads an operator through the verification of one sensor and saves the outcome as a record with
 * a PDF certificate. cmdStart_Click() checks the fields and the line, then creates m_run and fills
 * m_record. Readings, button presses and line changes go to m_run, and apply() turns the Update it
 * returns into table rows, labels and, at the end, finishRun(). m_run has three states that the
 * display depends on: absent before a run, running, and ended but kept so its results stay visible
 * until the next sensor or start.
 */
#include "console/frmVerify.h"

#include "certificate/Certificate.h"
#include "console/BenchLine.h"
#include "console/ErrorChartView.h"
#include "console/NumericText.h"
#include "util/AppFolders.h"
#include "verify/RecordFiles.h"
#include "verify/RecordNames.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <variant>

namespace console {

namespace {

// Shared by the table, the verdict and the labels. kAborted also marks missing readings, and
// kQuiet an unsettled value or a skipped step.
const QColor kPass(0x1a, 0x7f, 0x37);
const QColor kFail(0xcf, 0x22, 0x2e);
const QColor kAborted(0x9a, 0x67, 0x00);
const QColor kQuiet(0x6e, 0x77, 0x81);

// A string_view need not end in a null character, so its length is passed along.
QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString degrees(double value)
{
    return verify::hundredthsText(value) + QStringLiteral("°");
}

// "+0.42", "-0.80", "0.00": an error with its sign, in hundredths (or
// tenths, for a single reading's).
QString signedText(double value, bool tenths = false)
{
    // A text with a minus sign is kept, except "-0.0", which loses it.
    const QString text = tenths ? verify::tenthsText(value) : verify::hundredthsText(value);
    if (text.startsWith(QLatin1Char('-'))) {
        return text == QLatin1String("-0.0") ? QStringLiteral("0.0") : text;
    }
    // Recognises zero by its digits: "0.00" has three zeros in four characters, so only the point
    // is left and no sign is added. "0.42" has one zero and becomes "+0.42"; "10.00" has three in
    // five and becomes "+10.00".
    return text.count(QLatin1Char('0')) + 1 == text.size() ? text : QStringLiteral("+") + text;
}

QString signedDegrees(double value, bool tenths = false)
{
    return signedText(value, tenths) + QStringLiteral("°");
}

// Starts from the widget's own palette, so only the two text roles change.
void colour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// A default palette sets no roles of its own, so the widget goes back to the inherited colours and
// an earlier colour() is undone.
void plain(QWidget* widget)
{
    widget->setPalette(QPalette());
}

// A whole number typed in a field, or nothing; one too large for any field
// stays too large, so that the range check refuses it.
std::optional<long long> wholeNumberOf(const QString& text)
{
    const auto number = numberOf(text);
    // Refuses 2.5, and also NaN, which is unequal even to itself.
    if (!number || *number != std::floor(*number)) {
        return std::nullopt;
    }
    // Clamped before the cast, because converting a double outside the range of long long is
    // undefined. 1e30 becomes 1e12, still far above any limit checked later.
    return static_cast<long long>(std::clamp(*number, -1e12, 1e12));
}

} // namespace

// The line is held by reference and must outlive the window, since even the destructor may stop
// its polling. The widgets are built before anything is connected, and the settings are loaded
// before clearResults(), which reads the tolerance field for the chart.
frmVerify::frmVerify(BenchLine& line, Message message, const QString& settingsFolder,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_line(line), m_message(std::move(message)),
      m_settingsFolder(settingsFolder)
{
    build(this);
    m_quiet = new QTimer(this);
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(kQuietMs);
    // Each reading for the run's station restarts this single-shot timer, so it fires only after
    // kQuietMs without one. showStep() then replaces the live value with a notice.
    connect(m_quiet, &QTimer::timeout, this, [this] {
        m_quietShown = running();
        showStep();
    });

    connect(cmdStart, &QPushButton::clicked, this, &frmVerify::cmdStart_Click);
    // A barcode scanner types the serial and ends it with Enter. Queued: the
    // line edit passes the Enter on to the window, where it would otherwise
    // press "记录" of the run it has just started.
    connect(txtSerial, &QLineEdit::returnPressed, this, &frmVerify::cmdStart_Click,
            Qt::QueuedConnection);
    connect(cmdRecord, &QPushButton::clicked, this, &frmVerify::cmdRecord_Click);
    connect(cmdSkip, &QPushButton::clicked, this, &frmVerify::cmdSkip_Click);
    connect(cmdAbort, &QPushButton::clicked, this, &frmVerify::cmdAbort_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmVerify::cmdNext_Click);
    // The filter swallows the repeats of a held key before they reach these buttons.
    for (QPushButton* button : {cmdStart, cmdRecord, cmdSkip, cmdAbort, cmdNext}) {
        button->installEventFilter(this);
    }

    connect(&m_line, &BenchLine::reading, this, &frmVerify::readingTaken);
    // Loss and return of the line matter only to a run in progress, which answers with an Update
    // like any other event.
    connect(&m_line, &BenchLine::lost, this, [this] {
        if (running()) {
            apply(m_run->lineLost());
        }
    });
    connect(&m_line, &BenchLine::restored, this, [this] {
        if (running()) {
            apply(m_run->lineRestored());
        }
    });
    // Takes one answer per start. finishRun() withdraws the wish, so a late answer cannot change
    // the record of a run already ended.
    connect(&m_line, &BenchLine::coefficient, this, [this](quint16 value) {
        if (m_coefficientWanted) {
            m_coefficientWanted = false;
            m_record.rangeCoefficient = value;
            showStep();
        }
    });

    loadSettings();
    clearResults();
    setRunning(false);
    showStep();
    txtSerial->setFocus();
}

frmVerify::~frmVerify()
{
    // A run cut short by the window going is recorded as aborted: nothing
    // measured is lost.
    if (running()) {
        // finishRun() is called directly and quietly, so a failed save raises no message box while
        // the window is being destroyed. The child widgets it writes to still exist here;
        // QWidget's destructor deletes them later.
        m_run->abort();
        finishRun(true);
    }
}

// ---- The settings -------------------------------------------------------------

QString frmVerify::settingsPath() const
{
    return QDir(m_settingsFolder).filePath(QStringLiteral("verify.ini"));
}

// A key missing from the file leaves the field's current text in place, so the first use starts
// with the built-in values. The keys must match those in saveSettings().
void frmVerify::loadSettings()
{
    const QSettings saved(settingsPath(), QSettings::IniFormat);
    const auto text = [&](const char* key, QLineEdit* edit) {
        edit->setText(saved.value(QString::fromLatin1(key), edit->text()).toString());
    };
    text("operator", txtOperator);
    text("points", txtPoints);
    text("tolerance_deg", txtTolerance);
    text("samples", txtSamples);
    text("settle_ms", txtSettleMs);
    text("settle_deg", txtSettleDeg);
    text("interval_ms", txtInterval);
    chkBothWays->setChecked(saved.value(QStringLiteral("both_ways"), true).toBool());
    chkAuto->setChecked(saved.value(QStringLiteral("auto_record"), false).toBool());
}

// Called only from a start that has passed every check, so refused values never reach the file.
void frmVerify::saveSettings() const
{
    QSettings saved(settingsPath(), QSettings::IniFormat);
    saved.setValue(QStringLiteral("operator"), txtOperator->text().trimmed());
    saved.setValue(QStringLiteral("points"), txtPoints->text().trimmed());
    saved.setValue(QStringLiteral("both_ways"), chkBothWays->isChecked());
    saved.setValue(QStringLiteral("tolerance_deg"), txtTolerance->text().trimmed());
    saved.setValue(QStringLiteral("samples"), txtSamples->text().trimmed());
    saved.setValue(QStringLiteral("settle_ms"), txtSettleMs->text().trimmed());
    saved.setValue(QStringLiteral("settle_deg"), txtSettleDeg->text().trimmed());
    saved.setValue(QStringLiteral("interval_ms"), txtInterval->text().trimmed());
    saved.setValue(QStringLiteral("auto_record"), chkAuto->isChecked());
}

// Without a field only the message is shown. Otherwise the focus moves there with the text
// selected, so typing replaces it.
void frmVerify::refuse(const QString& message, QWidget* field)
{
    m_message(message, QMessageBox::Warning);
    if (field != nullptr) {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->selectAll();
        }
    }
}

// Stops at the first bad field. An empty result means refuse() has already told the operator, so
// the caller just returns.
std::optional<verify::RunSettings> frmVerify::settingsFromFields()
{
    verify::RunSettings settings;
    const QString points = txtPoints->text().trimmed();
    const auto parsed = verify::parseReferencePoints(points.toStdString());
    if (const auto* why = std::get_if<std::string>(&parsed)) {
        refuse(QString::fromStdString(*why), txtPoints);
        return std::nullopt;
    }
    settings.pointsText = points.toStdString();
    settings.points = std::get<std::vector<verify::Tenths>>(parsed);
    settings.bothWays = chkBothWays->isChecked();

    const auto tolerance = numberOf(txtTolerance->text());
    if (!tolerance) {
        refuse(tr("允许误差须为数字（度），如 3.0"), txtTolerance);
        return std::nullopt;
    }
    settings.toleranceDeg = *tolerance;
    const auto samples = wholeNumberOf(txtSamples->text());
    if (!samples) {
        refuse(tr("每点读数须为整数，如 10"), txtSamples);
        return std::nullopt;
    }
    // A negative count would wrap to a huge size_t: -5 becomes 0 here, and the range check below
    // judges that.
    settings.samples = static_cast<std::size_t>(std::max(0LL, *samples));
    const auto settleMs = wholeNumberOf(txtSettleMs->text());
    if (!settleMs) {
        refuse(tr("稳定时间须为整数（毫秒），如 2000"), txtSettleMs);
        return std::nullopt;
    }
    settings.settle.spanMs = *settleMs;
    const auto settleDeg = numberOf(txtSettleDeg->text());
    if (!settleDeg) {
        refuse(tr("稳定范围须为数字（度），如 0.5"), txtSettleDeg);
        return std::nullopt;
    }
    settings.settle.bandDeg = *settleDeg;
    settings.autoRecord = chkAuto->isChecked();
    // The checks above only establish that the texts are numbers; the ranges are judged here, on
    // the whole set.
    if (const auto why = verify::refusal(settings)) {
        // The library names the field; its range is the window's too.
        QWidget* field = txtPoints;
        // The field to focus is found by its name inside the message, so these words must match
        // the library's wording. A message that matches none leads to the points field.
        if (why->find("允许误差") != std::string::npos) {
            field = txtTolerance;
        } else if (why->find("每点读数") != std::string::npos) {
            field = txtSamples;
        } else if (why->find("稳定时间") != std::string::npos) {
            field = txtSettleMs;
        } else if (why->find("稳定范围") != std::string::npos) {
            field = txtSettleDeg;
        }
        refuse(QString::fromStdString(*why), field);
        return std::nullopt;
    }
    const auto interval = wholeNumberOf(txtInterval->text());
    // Both limits are allowed: 50 and 60000 pass, 49 and 60001 do not.
    if (!interval || *interval < 50 || *interval > 60000) {
        refuse(tr("轮询间隔须为 50 至 60000 之间的整数（毫秒）"), txtInterval);
        return std::nullopt;
    }
    // The readings come at the operator's interval when the operator polls.
    const int polled = m_line.pollingInterval().value_or(static_cast<int>(*interval));
    // Comes last because it needs a settle rule and an interval that have each passed their own
    // checks.
    if (const auto why = verify::pollRefusal(settings.settle, polled)) {
        refuse(QString::fromStdString(*why), txtSettleMs);
        return std::nullopt;
    }
    return settings;
}

// ---- The run --------------------------------------------------------------------

void frmVerify::cmdStart_Click()
{
    // Enter in the serial field arrives through a queued call, which may be delivered when a run
    // has already begun.
    if (running()) {
        return;
    }
    // The cleaned serial is what gets recorded, and it is written back to the field once the run
    // starts.
    const QString serial = verify::cleanSerial(txtSerial->text());
    if (serial.isEmpty()) {
        refuse(tr("请输入或扫描传感器的序列号"), txtSerial);
        return;
    }
    const auto settings = settingsFromFields();
    if (!settings) {
        return;
    }
    // One snapshot serves both the checks and the record, so station, port and rate in the record
    // belong together even if the main window changes later.
    const BenchLine::Facts facts = m_line.facts();
    if (!facts.valid) {
        refuse(tr("主窗口的设备地址有误：校验的站号取自主窗口的“设备地址”（1 至 247）"), nullptr);
        return;
    }
    if (!facts.open) {
        refuse(tr("串口未打开：请先在主窗口选择传感器所接的串口"), nullptr);
        return;
    }
    if (!facts.refusal.isEmpty()) {
        refuse(facts.refusal, nullptr);
        return;
    }

    // Nothing is cleared until every check has passed, so a refused start leaves the previous
    // results on screen.
    clearResults();
    m_run = std::make_unique<verify::VerificationRun>(*settings);
    // Resetting the whole record also drops the previous sensor's coefficient; the window shows
    // "—" until this one's arrives.
    m_record = {};
    m_record.program = QStringLiteral("wx7140d-bench");
    m_record.started = QDateTime::currentDateTime();
    m_record.operatorName = txtOperator->text().trimmed();
    m_record.serial = serial;
    m_record.station = facts.station;
    m_record.port = facts.port;
    m_record.baudRate = facts.baud;
    m_record.settings = *settings;
    txtSerial->setText(serial);
    saveSettings();

    // The coefficient as the sensor tells it now, for the record; polling
    // at the window's interval when the operator polls not.
    m_coefficientWanted = true;
    m_line.readCoefficient();
    // The field can be dereferenced here because settingsFromFields() has just accepted it as a
    // whole number from 50 to 60000.
    m_line.startPolling(static_cast<int>(*wholeNumberOf(txtInterval->text())));
    m_quietShown = false;
    // Started without waiting for a reading, so a sensor that never answers is reported as well.
    m_quiet->start();
    setRunning(true);
    showStep();
    cmdRecord->setFocus();
}

// Recording, skipping and aborting differ only in the call on m_run; apply() handles the outcome
// of all three. The window's key handler uses this method too.
void frmVerify::cmdRecord_Click()
{
    if (running()) {
        apply(m_run->record());
    }
}

void frmVerify::cmdSkip_Click()
{
    if (running()) {
        apply(m_run->skip());
    }
}

void frmVerify::cmdAbort_Click()
{
    if (running()) {
        apply(m_run->abort());
    }
}

// Dropping the ended run returns showStep() to its opening text. Only the serial is cleared; the
// settings stay for the next sensor.
void frmVerify::cmdNext_Click()
{
    if (running()) {
        return;
    }
    m_run.reset();
    txtSerial->clear();
    clearResults();
    showStep();
    txtSerial->setFocus();
}

void frmVerify::readingTaken(const readings::Reading& reading)
{
    // Readings of any other station are dropped, so a changed address in the main window cannot
    // mix two sensors in one run.
    if (!running() || reading.station != m_record.station) {
        return;
    }
    m_quiet->start();
    const bool wasQuiet = m_quietShown;
    m_quietShown = false;
    const verify::Update update = m_run->feed(reading);
    // apply() redraws only for a live or finished step. When this reading ends a quiet spell
    // without being live, the notice would stay unless it is redrawn here.
    if (wasQuiet && !update.live) {
        showStep();
    }
    apply(update);
}

// Carries out what the run reports, in a fixed order: the finished step's row first, since
// showResults() writes hysteresis into existing rows, then the labels, and the end of the run
// last.
void frmVerify::apply(verify::Update update)
{
    if (update.stepDone) {
        addRow(m_run->results().back());
        showResults();
    }
    if (update.live || update.stepDone) {
        showStep();
    }
    if (update.ended) {
        finishRun(false);
    } else if (update.stepDone) {
        // After a skip the focus would stay on that button, and the next Enter would skip again
        // instead of recording.
        cmdRecord->setFocus();
    }
}

// Closes the run's books: polling stops, the verdict is shown and the record saved. m_run is kept
// so the results stay readable. With quietly set, a failed save shows only in the label, without a
// message box.
void frmVerify::finishRun(bool quietly)
{
    m_quiet->stop();
    m_quietShown = false;
    m_coefficientWanted = false;
    m_line.stopPolling();
    showResults();
    showStep();

    const verify::RunSummary summary = m_run->summary();
    lblVerdict->setText(fromUtf8(verify::verdictText(summary.verdict)));
    colour(lblVerdict, summary.verdict == verify::Verdict::Pass   ? kPass
                       : summary.verdict == verify::Verdict::Fail ? kFail
                                                                  : kAborted);

    // The end time and summary go into the record before the save, because both the files and the
    // certificate are made from it.
    m_record.ended = QDateTime::currentDateTime();
    m_record.summary = summary;
    const QString folder =
        m_recordFolder.isEmpty() ? util::dataFolder(util::DataKind::Records) : m_recordFolder;
    const auto saved = verify::saveRecord(folder, m_record, certificate::certificatePdf(m_record));
    setRunning(false);
    if (const auto* why = std::get_if<QString>(&saved)) {
        lblSaved->setText(tr("记录未能保存：%1").arg(*why));
        colour(lblSaved, kFail);
        if (!quietly) {
            m_message(tr("校验记录未能保存：%1").arg(*why), QMessageBox::Warning);
        }
    } else {
        const verify::SavedRecord& files = std::get<verify::SavedRecord>(saved);
        m_saved = files.files;
        plain(lblSaved);
        // Long names are cut in the middle to fit; the tooltip has them whole.
        const QFontMetrics metrics(lblSaved->font());
        // Each line is shortened to the label's present width. The folder line also carries its
        // prefix, so that is taken off first: with 400 pixels and a prefix of 50, the path gets
        // 350.
        const int width = lblSaved->width();
        lblSaved->setText(
            tr("记录已保存（JSON、CSV、PDF）：\n%1\n文件夹 %2")
                .arg(metrics.elidedText(files.baseName, Qt::ElideMiddle, width),
                     metrics.elidedText(QDir::toNativeSeparators(folder), Qt::ElideMiddle,
                                        width - metrics.horizontalAdvance(tr("文件夹 ")))));
        QStringList shown;
        for (const QString& file : files.files) {
            shown << QDir::toNativeSeparators(file);
        }
        lblSaved->setToolTip(shown.join(QLatin1Char('\n')));
    }
    cmdNext->setFocus();
}

// ---- What the window shows ---------------------------------------------------------

void frmVerify::setRunning(bool running)
{
    // The parameter hides the method of the same name, so the controls follow what the caller
    // passes, not the state of m_run.
    fraSettings->setEnabled(!running);
    cmdRecord->setEnabled(running);
    cmdSkip->setEnabled(running);
    cmdAbort->setEnabled(running);
    cmdNext->setEnabled(!running);
}

void frmVerify::clearResults()
{
    tblVerify->setRowCount(0);
    // An empty summary clears the chart but keeps a tolerance; a field that holds no number falls
    // back to the default.
    plotVerify->setSummary({},
                           numberOf(txtTolerance->text()).value_or(verify::kDefaultToleranceDeg));
    lblVerdict->setText(QStringLiteral("—"));
    plain(lblVerdict);
    lblMaxError->setText(tr("最大误差：—"));
    lblMaxHysteresis->setText(tr("最大回差：—"));
    lblSaved->clear();
    lblSaved->setToolTip(QString());
    plain(lblSaved);
    m_saved.clear();
}

// Redraws everything from the current state, so it can be called at any time. Without a run it
// shows the main window's line; with one, the line stored in m_record.
void frmVerify::showStep()
{
    if (!m_run) {
        lblStep->setText(tr("输入序列号后按“开始校验”"));
        lblState->setText(tr("先在主窗口选择串口和设备地址；校验用主窗口的读数"));
        for (QLabel* label : {lblProgress, lblLive, lblSettled}) {
            label->clear();
        }
        const BenchLine::Facts facts = m_line.facts();
        lblLine->setText(facts.open && facts.valid ? tr("站号 %1，%2，%3 波特（取自主窗口）")
                                                         .arg(facts.station)
                                                         .arg(facts.port)
                                                         .arg(facts.baud)
                                                   : tr("主窗口的串口未打开"));
        return;
    }
    lblStep->setText(QString::fromStdString(m_run->instruction()));
    lblState->setText(QString::fromStdString(m_run->stateText()));
    const auto step = m_run->currentStep();
    // An ended run has no current step, so the count of results is shown: 5 results from a plan of
    // 16 read "共 16 步，完成 5 步".
    lblProgress->setText(
        step ? tr("第 %1 步，共 %2 步").arg(step->number).arg(m_run->plan().size())
             : tr("共 %1 步，完成 %2 步").arg(m_run->plan().size()).arg(m_run->results().size()));
    QString line =
        tr("站号 %1，%2，%3 波特").arg(m_record.station).arg(m_record.port).arg(m_record.baudRate);
    line += QStringLiteral("\n") + (m_record.rangeCoefficient
                                        ? tr("量程系数 %1").arg(*m_record.rangeCoefficient)
                                        : tr("量程系数 —"));
    lblLine->setText(line);

    // An ended run keeps its step and line texts but has no live reading to show.
    if (!running()) {
        lblLive->clear();
        lblSettled->clear();
        return;
    }
    const verify::LiveView live = m_run->live();
    // The order of the cases matters: the quiet notice wins over an old reading, and the reading
    // must exist before its range is tested. With the line down the notice is held back.
    if (m_quietShown && !m_run->lineDown()) {
        lblLive->setText(tr("没有读数：主窗口未在轮询，或传感器没有应答"));
        colour(lblLive, kAborted);
    } else if (!live.latest) {
        lblLive->setText(tr("读数 —"));
        plain(lblLive);
    } else if (!live.latest->inRange()) {
        lblLive->setText(tr("读数 超出量程（寄存器 %1）").arg(live.latest->raw));
        colour(lblLive, kFail);
    } else {
        lblLive->setText(
            tr("读数 %1    误差 %2")
                .arg(verify::tenthsText(live.latest->degrees()) + QStringLiteral("°"),
                     live.error ? signedDegrees(*live.error, true) : QStringLiteral("—")));
        plain(lblLive);
    }
    // Both optionals are tested along with the flag because both are dereferenced below.
    if (live.settled && live.settledMean && live.settledError) {
        lblSettled->setText(
            tr("已稳定：均值 %1，误差 %2")
                .arg(degrees(*live.settledMean), signedDegrees(*live.settledError)));
        colour(lblSettled, kPass);
    } else {
        lblSettled->setText(tr("未稳定"));
        colour(lblSettled, kQuiet);
    }
}

void frmVerify::addRow(const verify::StepResult& step)
{
    const int row = tblVerify->rowCount();
    tblVerify->insertRow(row);
    // Returns the new item so that the verdict cell can be coloured afterwards.
    const auto cell = [&](int column, const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        tblVerify->setItem(row, column, item);
        return item;
    };
    const QString none = QStringLiteral("—");
    cell(ColStep, QString::number(step.step.number));
    cell(ColTurn, fromUtf8(verify::turnShortText(step.step.turn)));
    cell(ColReference, verify::tenthsText(step.step.referenceDeg()));
    cell(ColMean, step.mean ? verify::hundredthsText(*step.mean) : none);
    cell(ColError, step.error ? signedText(*step.error) : none);
    cell(ColSigma, step.sigma ? verify::hundredthsText(*step.sigma) : none);
    // A skipped step has no count to show, but readings out of range are still added: a count of
    // 10 with 2 of them reads "10（超量程 2）".
    const bool skipped = step.verdict == verify::StepVerdict::Skipped;
    QString count = skipped ? none : QString::number(step.count);
    if (step.outOfRange > 0) {
        count += tr("（超量程 %1）").arg(step.outOfRange);
    }
    cell(ColCount, count);
    QTableWidgetItem* verdict = cell(ColVerdict, fromUtf8(verify::stepVerdictText(step.verdict)));
    // Every verdict other than passed or skipped is shown as a failure.
    verdict->setForeground(step.verdict == verify::StepVerdict::Pass ? kPass
                           : skipped                                 ? kQuiet
                                                                     : kFail);
    // The empty item is needed: showResults() fills in the hysteresis later and passes over cells
    // without an item.
    cell(ColHysteresis, QString());
    tblVerify->scrollToBottom();
}

void frmVerify::showResults()
{
    const verify::RunSummary summary = m_run->summary();
    for (const verify::PointResult& point : summary.points) {
        // Each result adds one row in order, so a result's index is also its row. The hysteresis
        // goes into the counter-clockwise row of the point, provided that row is already in the
        // table.
        if (point.hysteresis && point.counterClockwise &&
            static_cast<int>(*point.counterClockwise) < tblVerify->rowCount()) {
            if (QTableWidgetItem* item =
                    tblVerify->item(static_cast<int>(*point.counterClockwise), ColHysteresis)) {
                item->setText(signedText(*point.hysteresis));
            }
        }
    }
    lblMaxError->setText(
        tr("最大误差：%1")
            .arg(summary.largestError ? degrees(*summary.largestError) : QStringLiteral("—")));
    lblMaxHysteresis->setText(tr("最大回差：%1")
                                  .arg(summary.largestHysteresis
                                           ? degrees(*summary.largestHysteresis)
                                           : QStringLiteral("—")));
    // Uses the tolerance the run was started with, not the text now in the field.
    plotVerify->setSummary(summary, m_run->settings().toleranceDeg);
}

// ---- Keys and closing ------------------------------------------------------------

void frmVerify::keyPressEvent(QKeyEvent* event)
{
    // Receives the keys that the focused widget left unhandled, so Enter or Space records wherever
    // the focus is. Repeats of a held key are consumed without recording.
    const int key = event->key();
    const bool recordKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (recordKey && running()) {
        if (!event->isAutoRepeat()) {
            cmdRecord_Click();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmVerify::eventFilter(QObject* watched, QEvent* event)
{
    // A key held down presses a button once: a held Enter must not record
    // the next point before the vane is turned to it.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool pressKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                              key->key() == Qt::Key_Space;
        // Releases are filtered as well as presses, because a button pressed with Space clicks on
        // release and a held key can send repeated pairs. The first press and the final release
        // are not repeats and pass through.
        if (pressKey && key->isAutoRepeat()) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmVerify::showEvent(QShowEvent* event)
{
    // The main window's line may have changed while this one was closed.
    if (!m_run) {
        showStep();
    }
    QWidget::showEvent(event);
}

// Goes through apply(), so a failed save is still reported in a message box, unlike in the
// destructor. The run has then ended, and the destructor does not save it a second time.
void frmVerify::closeEvent(QCloseEvent* event)
{
    if (running()) {
        apply(m_run->abort());
    }
    QWidget::closeEvent(event);
}

} // namespace console

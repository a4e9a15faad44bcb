/*
 * Shows wind readings from a log it only reads: the newest on a dial, statistics and a trend over
 * a chosen span, and a table of marks against a reference angle. New readings reach the window
 * through readingsAdded(), which brings three span trackers up to the log and lets refresh() draw
 * at a limited rate. While hidden it follows nothing, so showEvent() rebuilds the trackers from
 * the log. A change of the trend's width replaces the trackers, since they are built for a number
 * of columns. Marks are saved in one go, readings in timed slices between which the event loop
 * runs.
 */
#include "console/frmWind.h"

#include "console/NumericText.h"
#include "console/SaveAtomically.h"
#include "console/WindDial.h"
#include "console/WindTrend.h"
#include "util/AtomicFile.h"
#include "util/FieldFormat.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace console {

namespace {

// Returns the widget it named, so that creating, naming and storing a control fit in one
// expression.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// A small negative value such as -0.04 can round to "-0.0"; the sign is dropped so that zero has
// one spelling.
QString degreesText(double value)
{
    QString text = QString::fromStdString(util::oneDecimal(value));
    if (text == QStringLiteral("-0.0")) {
        text = QStringLiteral("0.0");
    }
    return text + QStringLiteral("°");
}

void setIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

// The steady clock does not jump when the system time is set, so a window of the last few seconds
// keeps its length. It has no calendar meaning; the time shown for a mark is taken from QDateTime
// instead.
std::int64_t monotonicNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The trackers stand in the order of kSpansMs, and the entries of cboSpan must keep that order,
// because chosenSpan() uses the combo box index directly. The timers are made before
// buildControls(), as resizing the window can start one of them.
frmWind::frmWind(const readings::ReadingsLog& log, Message message, const QString& folder,
                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log), m_message(std::move(message)),
      m_folder(folder), m_spans{readings::SpanTracker(kSpansMs[0], kColumns),
                                readings::SpanTracker(kSpansMs[1], kColumns),
                                readings::SpanTracker(kSpansMs[2], kColumns)}
{
    setObjectName(QStringLiteral("frmWind"));
    setWindowTitle(QStringLiteral("风向趋势"));
    // The file dialog sits behind a function member, and both kinds of save ask for their path
    // through it. An empty path means the operator cancelled.
    m_chooseFile = [this](const QString& caption, const QString& proposed) {
        return QFileDialog::getSaveFileName(this, caption, proposed,
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };
    // All three timers are single shot: each start gives at most one call, and the code that needs
    // another starts the timer again.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setTimerType(Qt::PreciseTimer);
    connect(m_refreshTimer, &QTimer::timeout, this, &frmWind::refresh);
    m_refitTimer = new QTimer(this);
    m_refitTimer->setSingleShot(true);
    connect(m_refitTimer, &QTimer::timeout, this, &frmWind::refitTrend);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    connect(m_saveTimer, &QTimer::timeout, this, &frmWind::saveNextSlice);
    buildControls();
}

frmWind::~frmWind() = default;

void frmWind::buildControls()
{
    // Created in the order the controls are read and tabbed through;
    // placeControls() puts them where the window's size leaves room.
    // No smaller than the statistics and the marks need.
    setMinimumSize(800, 570);

    dialWind = named(new WindDial(this), QStringLiteral("dialWind"));
    lblLatest = named(new QLabel(QStringLiteral("—"), this), QStringLiteral("lblLatest"));
    lblLatest->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPointSizeF(20);
    big.setBold(true);
    lblLatest->setFont(big);
    // Filling its own background, a change repaints the label alone rather
    // than the window beneath it too.
    lblLatest->setAutoFillBackground(true);

    lblSpanCaption = new QLabel(QStringLiteral("时间跨度"), this);
    cboSpan = named(new QComboBox(this), QStringLiteral("cboSpan"));
    cboSpan->addItems(
        {QStringLiteral("1 分钟"), QStringLiteral("10 分钟"), QStringLiteral("1 小时")});
    cboSpan->setAccessibleName(QStringLiteral("时间跨度"));

    plotWind = named(new WindTrend(this), QStringLiteral("plotWind"));

    fraStatistics =
        named(new QGroupBox(QStringLiteral("统计"), this), QStringLiteral("fraStatistics"));
    // A caption and, beneath it, the figure alone: the figure that changes
    // with every reading is a short run of digits to lay out.
    const auto statLabel = [&](const char* name, const QString& caption, int top, int lines) {
        auto* title = new QLabel(caption, fraStatistics);
        title->setGeometry(10, top, 136, 20);
        auto* label = named(new QLabel(fraStatistics), QString::fromLatin1(name));
        label->setGeometry(10, top + 20, 136, 20 * lines);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    lblSpanCount = statLabel("lblSpanCount", QStringLiteral("读数个数"), 24, 1);
    lblMean = statLabel("lblMean", QStringLiteral("平均风向"), 68, 1);
    lblSigma = statLabel("lblSigma", QStringLiteral("标准差 σθ（Yamartino）"), 112, 1);
    // The arc's text has two lines, the bounds and then the width, so its figure is 40 pixels
    // high, from 176 to 216. That is why the next caption starts at 220 and not at the 44 pixel
    // step of the rows above.
    lblArc = statLabel("lblArc", QStringLiteral("覆盖全部读数的最小弧"), 156, 2);
    lblOutOfRange = statLabel("lblOutOfRange", QStringLiteral("超出量程（不计入）"), 220, 1);

    fraMarks = named(new QGroupBox(QStringLiteral("参考标记"), this), QStringLiteral("fraMarks"));
    lblRefAngle = new QLabel(QStringLiteral("参考角度(度)"), fraMarks);
    txtRefAngle =
        named(new QLineEdit(QStringLiteral("0"), fraMarks), QStringLiteral("txtRefAngle"));
    txtRefAngle->setAccessibleName(QStringLiteral("参考角度"));
    lblRefAngle->setBuddy(txtRefAngle);
    cmdMark = named(new QPushButton(QStringLiteral("标记"), fraMarks), QStringLiteral("cmdMark"));
    lblMarkHint = new QLabel(QStringLiteral("记录最近 2 秒读数的平均风向与参考角度之差"), fraMarks);
    lblMarkHint->setWordWrap(true);

    tblMarks = named(new QTableWidget(0, 4, fraMarks), QStringLiteral("tblMarks"));
    tblMarks->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("参考"),
                                         QStringLiteral("读数均值"), QStringLiteral("误差")});
    tblMarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblMarks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblMarks->verticalHeader()->setDefaultSectionSize(22);
    tblMarks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lblMaxError = named(new QLabel(QStringLiteral("最大绝对误差：—"), fraMarks),
                        QStringLiteral("lblMaxError"));

    cmdSaveReadings = named(new QPushButton(QStringLiteral("保存读数…"), fraMarks),
                            QStringLiteral("cmdSaveReadings"));
    mnuSaveReadings = named(new QMenu(cmdSaveReadings), QStringLiteral("mnuSaveReadings"));
    actSaveSpan = named(mnuSaveReadings->addAction(QString()), QStringLiteral("actSaveSpan"));
    actSaveAll = named(mnuSaveReadings->addAction(QString()), QStringLiteral("actSaveAll"));
    cmdSaveReadings->setMenu(mnuSaveReadings);
    // Gives the two entries their first text. It reads cboSpan, so it has to come after the combo
    // box is filled; later the menu's aboutToShow renews the counts.
    describeReadingsChoices();
    cmdSaveMarks = named(new QPushButton(QStringLiteral("保存标记…"), fraMarks),
                         QStringLiteral("cmdSaveMarks"));
    lblSaved = named(new QLabel(fraMarks), QStringLiteral("lblSaved"));
    lblSaved->setWordWrap(true);
    lblSaved->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    barSaving = named(new QProgressBar(fraMarks), QStringLiteral("barSaving"));
    barSaving->setAccessibleName(tr("保存进度"));
    barSaving->hide();

    connect(cboSpan, &QComboBox::currentIndexChanged, this, &frmWind::cboSpan_Click);
    connect(cmdMark, &QPushButton::clicked, this, &frmWind::cmdMark_Click);
    connect(txtRefAngle, &QLineEdit::returnPressed, this, &frmWind::cmdMark_Click);
    connect(mnuSaveReadings, &QMenu::aboutToShow, this, &frmWind::describeReadingsChoices);
    connect(actSaveSpan, &QAction::triggered, this, [this] { saveReadings(ReadingsChoice::Span); });
    connect(actSaveAll, &QAction::triggered, this, [this] { saveReadings(ReadingsChoice::All); });
    connect(cmdSaveMarks, &QPushButton::clicked, this, &frmWind::cmdSaveMarks_Click);
    cboSpan->setCurrentIndex(0);
    plotWind->setTrend(&m_spans[0].trend());
    // A hidden widget gets its resize event only when it is about to be shown, so the controls are
    // placed by a direct call as well.
    resize(1000, 570);
    placeControls();
}

void frmWind::placeControls()
{
    // At the first size, 1000 x 570, everything is where it always was; a
    // larger window gives the dial and the trend the room, the statistics
    // and the marks keep their size and follow the edges.
    const int w = width();
    const int h = height();
    // The frame of the marks is 224 high and keeps 12 pixels free below it: at a height of 570 it
    // runs from 334 to 558.
    const int marksTop = h - 236;
    const int statsLeft = w - 160;
    // The dial and the trend share the width as at the first size (270 to
    // 532), the dial no taller than the room above the marks.
    const int side = std::max(120, std::min(marksTop - 64, (w - 198) * 270 / 802));
    dialWind->setGeometry(12, 12, side, side);
    lblLatest->setGeometry(12, 16 + side, side, 36);
    const int plotLeft = side + 30;
    lblSpanCaption->setGeometry(plotLeft, 14, 64, 22);
    cboSpan->setGeometry(plotLeft + 66, 12, 110, 26);
    plotWind->setGeometry(plotLeft, 44, statsLeft - 8 - plotLeft, marksTop - 54);
    // From 44 the group box ends at 324. At the minimum height of 570 the marks begin at 334, so a
    // lower minimum would soon make the two overlap.
    fraStatistics->setGeometry(statsLeft, 44, 150, 280);

    const int marksWidth = w - 24;
    fraMarks->setGeometry(12, marksTop, marksWidth, 224);
    lblRefAngle->setGeometry(12, 30, 90, 24);
    txtRefAngle->setGeometry(104, 28, 80, 26);
    cmdMark->setGeometry(194, 26, 80, 30);
    lblMarkHint->setGeometry(12, 62, 270, 40);
    const int buttonsLeft = marksWidth - 150;
    tblMarks->setGeometry(290, 22, buttonsLeft - 306, 164);
    lblMaxError->setGeometry(290, 192, buttonsLeft - 306, 24);
    cmdSaveReadings->setGeometry(buttonsLeft, 26, 136, 32);
    cmdSaveMarks->setGeometry(buttonsLeft, 66, 136, 32);
    lblSaved->setGeometry(buttonsLeft, 106, 140, 100);
    // The bar lies within the area of lblSaved, below its first line. It was created later and so
    // is drawn on top, which works because the text shown during a save is short.
    barSaving->setGeometry(buttonsLeft, 132, 136, 18);
}

// The controls are placed first, so that columnsWanted() is asked of the plot at its new size.
// Each further resize event that still finds a difference restarts the timer, so dragging the
// window's edge does not rebuild the trackers at every step. Comparing with the first tracker is
// enough, as all three share one column count.
void frmWind::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
    if (plotWind->columnsWanted() != m_spans[0].trend().columns()) {
        m_refitTimer->start(kRefitMs);
    }
}

void frmWind::refitTrend()
{
    const int columns = plotWind->columnsWanted();
    // The window may have gone back to its old size while the timer ran; then the trackers can
    // stay as they are.
    if (columns == m_spans[0].trend().columns()) {
        return;
    }
    for (std::size_t i = 0; i < m_spans.size(); ++i) {
        m_spans[i] = readings::SpanTracker(kSpansMs[i], columns);
        // Shown, it takes in the readings of its span again at once; hidden,
        // when it is next shown.
        if (isVisible()) {
            m_spans[i].reset(m_log);
        }
    }
    // The tracker behind the plot has just been replaced, so the plot is handed the trend again
    // before anything is drawn.
    plotWind->setTrend(&chosenSpan().trend());
    if (isVisible()) {
        refresh();
    }
}

// The index is -1 when a combo box has no current entry; the lower bound turns that into the first
// span instead of a huge array index.
const readings::SpanTracker& frmWind::chosenSpan() const
{
    return m_spans[static_cast<std::size_t>(std::max(0, cboSpan->currentIndex()))];
}

void frmWind::showEvent(QShowEvent* event)
{
    // Closed, the window followed nothing: catch up with the log at once.
    for (auto& span : m_spans) {
        span.reset(m_log);
    }
    plotWind->setTrend(&chosenSpan().trend());
    refresh();
    QWidget::showEvent(event);
}

// Called when the log has grown. All three trackers follow it, not just the chosen one, so
// changing the span needs no rebuild. Hidden, the window skips the work, which showEvent() makes
// good.
void frmWind::readingsAdded()
{
    if (!isVisible()) {
        return;
    }
    for (auto& span : m_spans) {
        span.follow(m_log);
    }
    // Drawn with a reading once the last drawing is old enough (a little
    // early rather than a poll late); otherwise when the next reading comes,
    // or after a while when none does, so the last one is always shown.
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : kRefreshMs;
    // Before the first drawing the clock is not valid and the age counts as a full interval, so
    // that reading is drawn at once. After that nine tenths of kRefreshMs are enough. A timer
    // already running is left alone, so its delay counts from the first reading not yet drawn.
    if (since >= kRefreshMs - kRefreshMs / 10) {
        refresh();
    } else if (!m_refreshTimer->isActive()) {
        m_refreshTimer->start(kRefreshMs);
    }
}

void frmWind::refresh()
{
    // This drawing covers whatever the timer was waiting to show, so the pending call is dropped
    // and the interval counts from now.
    m_refreshTimer->stop();
    m_sinceRefresh.start();
    showLatest();
    showStatistics();
    plotWind->trendChanged();
}

void frmWind::showLatest()
{
    if (m_log.empty()) {
        dialWind->clearReading();
        setIfChanged(lblLatest, QStringLiteral("—"));
    } else {
        // endSeq() is one past the newest reading, which is why the empty log is handled first.
        // Raw values are tenths of a degree: 1234 becomes 123.4°.
        const std::uint16_t raw = m_log.rawAt(m_log.endSeq() - 1);
        const double degrees = raw / 10.0;
        if (raw <= readings::kMaxTenths) {
            dialWind->setDirection(degrees);
            setIfChanged(lblLatest, degreesText(degrees));
        } else {
            // A value above kMaxTenths is still shown as a number in the label, with a note, but
            // the dial gets no direction from it.
            dialWind->setOutOfRange();
            setIfChanged(lblLatest, degreesText(degrees) + QStringLiteral(" 超出量程"));
        }
    }
    // The arc on the dial is that of the first and shortest span, whatever span the combo box has
    // chosen.
    dialWind->setArc(m_spans[0].directions().arc());
}

void frmWind::showStatistics()
{
    const readings::SpanTracker& span = chosenSpan();
    // The mean, sigma and the arc can each be missing from the summary, and each then shows a dash
    // by itself. Readings out of range come from the tracker, not from the summary.
    const readings::DirectionSummary s = span.directions().summary();
    const QString none = QStringLiteral("—");
    setIfChanged(lblSpanCount, QString::number(s.count));
    setIfChanged(lblMean, s.mean ? degreesText(*s.mean) : none);
    setIfChanged(lblSigma, s.sigma ? degreesText(*s.sigma) : none);
    setIfChanged(lblArc, s.arc ? QStringLiteral("%1 – %2\n宽 %3")
                                     .arg(degreesText(s.arc->from), degreesText(s.arc->to),
                                          degreesText(s.arc->width))
                               : none);
    setIfChanged(lblOutOfRange, QString::number(span.outOfRange()));
}

// The trackers are already up to date, so only the plot and the figures change over. The dial and
// the latest reading do not depend on the choice.
void frmWind::cboSpan_Click(int)
{
    plotWind->setTrend(&chosenSpan().trend());
    showStatistics();
}

void frmWind::cmdMark_Click()
{
    const auto reference = console::numberOf(txtRefAngle->text());
    // Both ends are accepted, so 360 can be typed as well as 0; the value passes through
    // normalized() before it is compared with the readings.
    if (!reference || *reference < 0 || *reference > 360) {
        m_message(QStringLiteral("参考角度应为 0 到 360 之间的数字"), QMessageBox::Warning);
        return;
    }
    // The mark is worked out from the log itself, so the chosen span has no influence on it. The
    // steady clock bounds the readings used, while the wall clock supplies only the time kept with
    // the mark.
    const auto mark =
        readings::markAgainst(m_log, monotonicNowMs() - kMarkMs, readings::normalized(*reference),
                              QDateTime::currentMSecsSinceEpoch());
    if (!mark) {
        m_message(QStringLiteral("最近 2 秒内没有量程内的读数（或读数方向相互抵消），无法标记"),
                  QMessageBox::Warning);
        return;
    }
    // Each mark gets one table row, added here together, so rows and m_marks stay in the same
    // order.
    m_marks.push_back(*mark);
    const int row = tblMarks->rowCount();
    tblMarks->insertRow(row);
    const QString cells[] = {
        QDateTime::fromMSecsSinceEpoch(mark->wallMs).toString(QStringLiteral("HH:mm:ss.zzz")),
        degreesText(mark->reference), degreesText(mark->mean),
        (mark->error > 0.05 ? QStringLiteral("+") : QString()) + degreesText(mark->error)};
    for (int column = 0; column < 4; ++column) {
        auto* item = new QTableWidgetItem(cells[column]);
        item->setTextAlignment(Qt::AlignCenter);
        tblMarks->setItem(row, column, item);
    }
    tblMarks->scrollToBottom();
    // largestError() can be read without a check because a mark was added just above.
    lblMaxError->setText(
        QStringLiteral("最大绝对误差：%1").arg(degreesText(*readings::largestError(m_marks))));
}

// Writes content that is already complete in memory. `notSaved` must hold %1 for the path and %2
// for the error; `rows` serves only the message. A cancelled dialog ends it silently and leaves
// the last message standing.
void frmWind::save(const QString& caption, const QString& proposed, const std::string& bytes,
                   const QString& notSaved, int rows)
{
    const QString path = m_chooseFile(caption, QDir(m_folder).filePath(proposed));
    if (path.isEmpty()) {
        return;
    }
    if (const auto error =
            saveAtomically(path, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        m_message(notSaved.arg(path, *error), QMessageBox::Warning);
        return;
    }
    // The path is filled in last, so a percent sign and digit in a file name are not taken for a
    // place to fill.
    lblSaved->setText(
        QStringLiteral("已保存 %1 行：%2").arg(rows).arg(QDir::toNativeSeparators(path)));
}

void frmWind::describeReadingsChoices()
{
    // The end is exclusive, so the difference is the count: first 100 and end 700 make 600
    // readings.
    const readings::SpanTracker& span = chosenSpan();
    actSaveSpan->setText(tr("当前时间跨度（%1，%2 条）…")
                             .arg(cboSpan->currentText())
                             .arg(span.endSeq() - span.firstSeq()));
    actSaveAll->setText(tr("全部读数（最近 24 小时，%1 条）…").arg(m_log.size()));
}

void frmWind::saveReadings(ReadingsChoice choice)
{
    if (saving()) {
        return;
    }
    // Brings the trackers of a visible window up to the log, so the span's range does not lag
    // behind it.
    readingsAdded();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const bool all = choice == ReadingsChoice::All;
    const QString path =
        m_chooseFile(QStringLiteral("保存读数"),
                     QDir(m_folder).filePath(all ? QStringLiteral("风向读数-全部-%1.csv").arg(stamp)
                                                 : QStringLiteral("风向读数-%1.csv").arg(stamp)));
    if (path.isEmpty()) {
        return;
    }
    // What is held at this moment; readings that come in while it is
    // written belong to the next save.
    auto save = std::make_unique<ReadingsSave>();
    save->file = std::make_unique<util::AtomicFile>(QFileInfo(path).filesystemFilePath());
    save->path = path;
    if (all) {
        save->nextSeq = m_log.beginSeq();
        save->endSeq = m_log.endSeq();
    } else {
        const readings::SpanTracker& span = chosenSpan();
        save->nextSeq = span.firstSeq();
        save->endSeq = span.endSeq();
    }
    save->total = save->endSeq - save->nextSeq;
    // The save is handed to m_saving before the file is opened, because finishSaving() takes it
    // from there on a failure too.
    m_saving = std::move(save);
    std::optional<std::string> failure = m_saving->file->open();
    if (!failure) {
        failure = m_saving->file->write(readings::readingsCsvHeader());
    }
    if (failure) {
        finishSaving(failure);
        return;
    }
    // Both buttons stay off until finishSaving(), since either kind of save writes its outcome to
    // lblSaved.
    cmdSaveReadings->setEnabled(false);
    cmdSaveMarks->setEnabled(false);
    // The first slice runs at once, so a short save ends in this call and never shows the progress
    // bar.
    saveNextSlice();
}

// Collects rows in batches of up to 256 until the time for a slice is spent, then writes them in
// one piece. A range of 1000 readings takes batches of 256, 256, 256 and 232. An empty range skips
// the loop and leaves a file with the header alone. It needs m_saving to be set.
void frmWind::saveNextSlice()
{
    ReadingsSave& save = *m_saving;
    QElapsedTimer spent;
    spent.start();
    std::string slice;
    while (save.nextSeq < save.endSeq && spent.elapsed() < kSaveSliceMs) {
        // A few hundred rows take a fraction of a millisecond.
        const std::uint64_t to = std::min<std::uint64_t>(save.endSeq, save.nextSeq + 256);
        save.rows += readings::appendReadingsCsvRows(slice, m_log, save.nextSeq, to);
        save.nextSeq = to;
    }
    // finishSaving() destroys the object `save` refers to, so nothing may touch it afterwards and
    // the function returns at once.
    if (const auto failure = save.file->write(slice)) {
        finishSaving(failure);
        return;
    }
    if (save.nextSeq < save.endSeq) {
        // More to come: the progress shows, and the event loop (polling
        // with it) runs before the next slice.
        if (!barSaving->isVisible()) {
            barSaving->setRange(0, 1000);
            barSaving->show();
            lblSaved->setText(tr("正在保存读数…"));
        }
        // Progress counts sequence numbers, not rows written: with 1000 readings of which 744
        // remain, the bar stands at 256 of 1000.
        barSaving->setValue(static_cast<int>(1000 * (save.total - (save.endSeq - save.nextSeq)) /
                                             std::max<std::uint64_t>(1, save.total)));
        m_saveTimer->start(0);
        return;
    }
    // The file is committed only after the last slice is written, and a failed commit is reported
    // in the same way as a failed write.
    finishSaving(save.file->commit());
}

void frmWind::finishSaving(const std::optional<std::string>& failure)
{
    // Taking the save out of m_saving first ends it for the rest of the window, even while a
    // message box is open below. The local pointer keeps the path and the file until the function
    // returns.
    const std::unique_ptr<ReadingsSave> save = std::move(m_saving);
    barSaving->hide();
    cmdSaveReadings->setEnabled(true);
    cmdSaveMarks->setEnabled(true);
    if (failure) {
        save->file->discard();
        // The text is compared with the one saveNextSlice() sets, so the two must stay the same. A
        // save that failed before showing progress leaves the message of an earlier save in place.
        if (lblSaved->text() == tr("正在保存读数…")) {
            lblSaved->clear();
        }
        m_message(
            QStringLiteral("读数未保存：%1\n%2").arg(save->path, QString::fromStdString(*failure)),
            QMessageBox::Warning);
        return;
    }
    lblSaved->setText(QStringLiteral("已保存 %1 行：%2")
                          .arg(save->rows)
                          .arg(QDir::toNativeSeparators(save->path)));
}

void frmWind::cmdSaveMarks_Click()
{
    // The CSV text is built before the dialog opens, so the file holds the marks as they were at
    // the click. With no marks the dialog still opens, and a save then reports 0 rows.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    save(QStringLiteral("保存标记"), QStringLiteral("风向标记-%1.csv").arg(stamp),
         readings::marksCsv(m_marks), QStringLiteral("标记未保存：%1\n%2"),
         static_cast<int>(m_marks.size()));
}

} // namespace console

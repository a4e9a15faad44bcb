#include "console/frmWind.h"

#include "console/NumericText.h"
#include "console/SaveAtomically.h"
#include "console/WindDial.h"
#include "console/WindTrend.h"
#include "util/FieldFormat.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <chrono>

namespace {

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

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

std::int64_t monotonicNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

frmWind::frmWind(const readings::ReadingsLog& log, Message message, const QString& folder,
                 QWidget* parent)
    : QWidget(parent, Qt::Window), m_log(log), m_message(std::move(message)),
      m_folder(folder), m_spans{readings::SpanTracker(kSpansMs[0], kColumns),
                                readings::SpanTracker(kSpansMs[1], kColumns),
                                readings::SpanTracker(kSpansMs[2], kColumns)}
{
    setObjectName(QStringLiteral("frmWind"));
    setWindowTitle(QStringLiteral("风向趋势"));
    m_chooseFile = [this](const QString& caption, const QString& proposed) {
        return QFileDialog::getSaveFileName(this, caption, proposed,
                                            QStringLiteral("CSV 文件 (*.csv)"));
    };
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setTimerType(Qt::PreciseTimer);
    connect(m_refreshTimer, &QTimer::timeout, this, &frmWind::refresh);
    buildControls();
}

void frmWind::buildControls()
{
    setFixedSize(1000, 570);

    dialWind = named(new WindDial(this), QStringLiteral("dialWind"));
    dialWind->setGeometry(12, 12, 270, 270);
    lblLatest = named(new QLabel(QStringLiteral("—"), this), QStringLiteral("lblLatest"));
    lblLatest->setGeometry(12, 286, 270, 36);
    lblLatest->setAlignment(Qt::AlignCenter);
    QFont big = font();
    big.setPointSizeF(20);
    big.setBold(true);
    lblLatest->setFont(big);
    // Filling its own background, a change repaints the label alone rather
    // than the window beneath it too.
    lblLatest->setAutoFillBackground(true);

    auto* spanCaption = new QLabel(QStringLiteral("时间跨度"), this);
    spanCaption->setGeometry(300, 14, 64, 22);
    cboSpan = named(new QComboBox(this), QStringLiteral("cboSpan"));
    cboSpan->addItems(
        {QStringLiteral("1 分钟"), QStringLiteral("10 分钟"), QStringLiteral("1 小时")});
    cboSpan->setGeometry(366, 12, 110, 26);
    cboSpan->setAccessibleName(QStringLiteral("时间跨度"));

    plotWind = named(new WindTrend(kColumns, this), QStringLiteral("plotWind"));
    plotWind->setGeometry(300, 44, WindTrend::kLeft + kColumns + WindTrend::kRight, 280);

    auto* stats =
        named(new QGroupBox(QStringLiteral("统计"), this), QStringLiteral("fraStatistics"));
    stats->setGeometry(840, 44, 150, 280);
    // A caption and, beneath it, the figure alone: the figure that changes
    // with every reading is a short run of digits to lay out.
    const auto statLabel = [&](const char* name, const QString& caption, int top, int lines) {
        auto* title = new QLabel(caption, stats);
        title->setGeometry(10, top, 136, 20);
        auto* label = named(new QLabel(stats), QString::fromLatin1(name));
        label->setGeometry(10, top + 20, 136, 20 * lines);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    lblSpanCount = statLabel("lblSpanCount", QStringLiteral("读数个数"), 24, 1);
    lblMean = statLabel("lblMean", QStringLiteral("平均风向"), 68, 1);
    lblSigma = statLabel("lblSigma", QStringLiteral("标准差 σθ（Yamartino）"), 112, 1);
    lblArc = statLabel("lblArc", QStringLiteral("覆盖全部读数的最小弧"), 156, 2);
    lblOutOfRange = statLabel("lblOutOfRange", QStringLiteral("超出量程（不计入）"), 220, 1);

    auto* marks =
        named(new QGroupBox(QStringLiteral("参考标记"), this), QStringLiteral("fraMarks"));
    marks->setGeometry(12, 334, 976, 224);
    auto* refCaption = new QLabel(QStringLiteral("参考角度(度)"), marks);
    refCaption->setGeometry(12, 30, 90, 24);
    txtRefAngle = named(new QLineEdit(QStringLiteral("0"), marks), QStringLiteral("txtRefAngle"));
    txtRefAngle->setGeometry(104, 28, 80, 26);
    txtRefAngle->setAccessibleName(QStringLiteral("参考角度"));
    cmdMark = named(new QPushButton(QStringLiteral("标记"), marks), QStringLiteral("cmdMark"));
    cmdMark->setGeometry(194, 26, 80, 30);
    auto* markHint = new QLabel(QStringLiteral("记录最近 2 秒读数的平均风向与参考角度之差"), marks);
    markHint->setGeometry(12, 62, 270, 40);
    markHint->setWordWrap(true);

    tblMarks = named(new QTableWidget(0, 4, marks), QStringLiteral("tblMarks"));
    tblMarks->setGeometry(290, 22, 520, 164);
    tblMarks->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("参考"),
                                         QStringLiteral("读数均值"), QStringLiteral("误差")});
    tblMarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblMarks->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblMarks->verticalHeader()->setDefaultSectionSize(22);
    tblMarks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lblMaxError =
        named(new QLabel(QStringLiteral("最大绝对误差：—"), marks), QStringLiteral("lblMaxError"));
    lblMaxError->setGeometry(290, 192, 520, 24);

    cmdSaveReadings = named(new QPushButton(QStringLiteral("保存读数…"), marks),
                            QStringLiteral("cmdSaveReadings"));
    cmdSaveReadings->setGeometry(826, 26, 136, 32);
    cmdSaveMarks =
        named(new QPushButton(QStringLiteral("保存标记…"), marks), QStringLiteral("cmdSaveMarks"));
    cmdSaveMarks->setGeometry(826, 66, 136, 32);
    lblSaved = named(new QLabel(marks), QStringLiteral("lblSaved"));
    lblSaved->setGeometry(826, 106, 140, 100);
    lblSaved->setWordWrap(true);
    lblSaved->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(cboSpan, &QComboBox::currentIndexChanged, this, &frmWind::cboSpan_Click);
    connect(cmdMark, &QPushButton::clicked, this, &frmWind::cmdMark_Click);
    connect(txtRefAngle, &QLineEdit::returnPressed, this, &frmWind::cmdMark_Click);
    connect(cmdSaveReadings, &QPushButton::clicked, this, &frmWind::cmdSaveReadings_Click);
    connect(cmdSaveMarks, &QPushButton::clicked, this, &frmWind::cmdSaveMarks_Click);
    cboSpan->setCurrentIndex(0);
    plotWind->setTrend(&m_spans[0].trend());
}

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
    if (since >= kRefreshMs - kRefreshMs / 10) {
        refresh();
    } else if (!m_refreshTimer->isActive()) {
        m_refreshTimer->start(kRefreshMs);
    }
}

void frmWind::refresh()
{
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
        const std::uint16_t raw = m_log.rawAt(m_log.endSeq() - 1);
        const double degrees = raw / 10.0;
        if (raw <= readings::kMaxTenths) {
            dialWind->setDirection(degrees);
            setIfChanged(lblLatest, degreesText(degrees));
        } else {
            dialWind->setOutOfRange();
            setIfChanged(lblLatest, degreesText(degrees) + QStringLiteral(" 超出量程"));
        }
    }
    dialWind->setArc(m_spans[0].directions().arc());
}

void frmWind::showStatistics()
{
    const readings::SpanTracker& span = chosenSpan();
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

void frmWind::cboSpan_Click(int)
{
    plotWind->setTrend(&chosenSpan().trend());
    showStatistics();
}

void frmWind::cmdMark_Click()
{
    const auto reference = numberOf(txtRefAngle->text());
    if (!reference || *reference < 0 || *reference > 360) {
        m_message(QStringLiteral("参考角度应为 0 到 360 之间的数字"), QMessageBox::Warning);
        return;
    }
    const auto mark =
        readings::markAgainst(m_log, monotonicNowMs() - kMarkMs, readings::normalized(*reference),
                              QDateTime::currentMSecsSinceEpoch());
    if (!mark) {
        m_message(QStringLiteral("最近 2 秒内没有量程内的读数（或读数方向相互抵消），无法标记"),
                  QMessageBox::Warning);
        return;
    }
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
    lblMaxError->setText(
        QStringLiteral("最大绝对误差：%1").arg(degreesText(*readings::largestError(m_marks))));
}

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
    lblSaved->setText(
        QStringLiteral("已保存 %1 行：%2").arg(rows).arg(QDir::toNativeSeparators(path)));
}

void frmWind::cmdSaveReadings_Click()
{
    readingsAdded();
    const readings::SpanTracker& span = chosenSpan();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    save(QStringLiteral("保存读数"), QStringLiteral("风向读数-%1.csv").arg(stamp),
         readings::readingsCsv(m_log, span.firstSeq(), span.endSeq()),
         QStringLiteral("读数未保存：%1\n%2"), static_cast<int>(span.endSeq() - span.firstSeq()));
}

void frmWind::cmdSaveMarks_Click()
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    save(QStringLiteral("保存标记"), QStringLiteral("风向标记-%1.csv").arg(stamp),
         readings::marksCsv(m_marks), QStringLiteral("标记未保存：%1\n%2"),
         static_cast<int>(m_marks.size()));
}

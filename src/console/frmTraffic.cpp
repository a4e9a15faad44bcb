#include "console/frmTraffic.h"

#include "console/FrameTable.h"
#include "console/MessageTexts.h"
#include "console/SaveAtomically.h"
#include "console/SendFrameDialog.h"
#include "console/TrafficDelegate.h"
#include "console/TrafficFeed.h"
#include "console/TrafficModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace console {

namespace {

// New rows reach the table in batches. A frame after a quiet spell shows
// almost at once (soon enough to take its reply with it); while frames keep
// coming, a batch follows the one before no sooner than a second later, so
// the monitor adds little to a 50 ms poll's CPU: each batch costs a repaint
// of the rows that scroll in, the scroll bar and the counters.
constexpr int kSoonMs = 30;
constexpr int kBatchGapMs = 1000;

QString listenTip()
{
    return frmTraffic::tr(
        "只接收、不发送：记录线路上另一主站（PLC、数据采集器等）与传感器之间的每一帧");
}

QString count(std::uint64_t value)
{
    return QString::number(value);
}

QString millis(const std::optional<std::int64_t>& ns)
{
    if (!ns) {
        return QStringLiteral("—");
    }
    return QString::number(static_cast<double>(*ns) / 1e6, 'f', 2);
}

} // namespace

frmTraffic::frmTraffic(console::TrafficFeed& feed, Notify notify, QWidget* parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_notify(std::move(notify))
{
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(QStringLiteral("通讯记录"));

    lblCounters = new QLabel(this);
    lblCounters->setObjectName(QStringLiteral("lblCounters"));
    lblCounters->setTextFormat(Qt::PlainText);

    cmdPause = new QPushButton(QStringLiteral("暂停"), this);
    cmdPause->setObjectName(QStringLiteral("cmdPause"));
    cmdPause->setToolTip(QStringLiteral("暂停记录；继续后再记录新的报文"));
    cmdClear = new QPushButton(QStringLiteral("清除"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdClear->setToolTip(QStringLiteral("清除所有记录和计数"));
    cmdCopy = new QPushButton(QStringLiteral("复制"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdCopy->setToolTip(QStringLiteral("将选中的行复制为文本"));
    cmdSave = new QPushButton(QStringLiteral("保存…"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setToolTip(QStringLiteral("将全部记录保存为 CSV 文件"));
    cmdSendFrame = new QPushButton(tr("发送帧…"), this);
    cmdSendFrame->setObjectName(QStringLiteral("cmdSendFrame"));
    cmdSendFrame->setToolTip(tr("输入一帧十六进制报文发送到线路上；它和应答都显示在记录中"));
    chkListen = new QCheckBox(tr("只监听"), this);
    chkListen->setObjectName(QStringLiteral("chkListen"));
    chkListen->setToolTip(listenTip());

    m_model = new TrafficModel(feed.log(), this);
    lstFrames = new FrameTable(this);
    lstFrames->setObjectName(QStringLiteral("lstFrames"));
    lstFrames->setModel(m_model);
    lstFrames->setItemDelegate(new TrafficDelegate(*m_model, lstFrames));
    lstFrames->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFrames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFrames->setWordWrap(false);
    lstFrames->setAlternatingRowColors(true);
    lstFrames->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row is one line high: the view never measures rows, so 100,000
    // of them cost no more to show than 30.
    QHeaderView* rows = lstFrames->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(lstFrames->fontMetrics().height() + 6);
    rows->hide();
    QHeaderView* columns = lstFrames->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    // Widths from typical texts, never from the rows: measuring 100,000 rows
    // would make opening slow. Time, direction, CRC and reply time are short
    // texts of known forms; the frame and its meaning take what is left.
    const QFontMetrics metrics = lstFrames->fontMetrics();
    const auto widthOf = [&](const QString& sample) {
        return metrics.horizontalAdvance(sample) + 16;
    };
    lstFrames->setColumnWidth(TrafficModel::Time, widthOf(QStringLiteral("00:00:00.000")));
    lstFrames->setColumnWidth(TrafficModel::Direction, widthOf(QStringLiteral("接收")));
    lstFrames->setColumnWidth(TrafficModel::Hex,
                              widthOf(QStringLiteral("01 03 04 07 08 75 30 5C 01")));
    lstFrames->setColumnWidth(
        TrafficModel::Meaning,
        widthOf(QStringLiteral(
            "应答：读保持寄存器 (03)，站 1，1 个寄存器：0x0000 = 1800（风向 180.0°）")));
    lstFrames->setColumnWidth(TrafficModel::Crc, widthOf(QStringLiteral("错误（应为 BB B2）")));
    lstFrames->setColumnWidth(TrafficModel::ReplyTime, widthOf(QStringLiteral("应答时间(ms)")));
    int total = 0;
    for (int column = 0; column < TrafficModel::ColumnCount; ++column) {
        total += lstFrames->columnWidth(column);
    }
    lstFrames->setSpareColumns(
        {{TrafficModel::Hex, widthOf(QStringLiteral("01 03 00 00"))},
         {TrafficModel::Meaning, widthOf(QStringLiteral("应答：读保持寄存器 (03)"))}});
    resize(std::max(total + 60, 900), 520);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdPause);
    buttons->addWidget(cmdClear);
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdSendFrame);
    buttons->addWidget(chkListen);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCounters);
    layout->addLayout(buttons);
    layout->addWidget(lstFrames, 1);

    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &frmTraffic::syncNow);
    connect(&feed, &console::TrafficFeed::changed, this, &frmTraffic::onChanged);
    connect(cmdPause, &QPushButton::clicked, this, &frmTraffic::cmdPause_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmTraffic::cmdClear_Click);
    connect(cmdCopy, &QPushButton::clicked, this, &frmTraffic::cmdCopy_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmTraffic::cmdSave_Click);
    connect(cmdSendFrame, &QPushButton::clicked, this, &frmTraffic::cmdSendFrame_Click);
    // Clicked, not toggled: the window's answer sets the box without asking
    // again.
    connect(chkListen, &QCheckBox::clicked, this, &frmTraffic::listenWanted);
    auto* copyKey = new QShortcut(QKeySequence::Copy, lstFrames);
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &frmTraffic::cmdCopy_Click);

    // The newest row stays in sight unless the operator scrolled up. The
    // range grows only after the view has laid out the new rows, so the
    // view follows on that, not on the insertion.
    QScrollBar* bar = lstFrames->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_following = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_following) {
            bar->setValue(maximum);
        }
    });

    showCounters();
}

frmTraffic::~frmTraffic()
{
    // The scroll bar outlives this part of the window while the widgets
    // beneath are torn down, and reports its range shrinking as it goes.
    lstFrames->verticalScrollBar()->disconnect(this);
}

void frmTraffic::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncNow();
}

void frmTraffic::onChanged()
{
    // Hidden, the window takes nothing; it catches up when shown again.
    if (!isVisible() || m_batch.isActive()) {
        return;
    }
    const qint64 since = m_lastSync.isValid() ? m_lastSync.elapsed() : kBatchGapMs;
    m_batch.start(static_cast<int>(std::max<qint64>(kSoonMs, kBatchGapMs - since)));
}

void frmTraffic::syncNow()
{
    m_batch.stop();
    m_lastSync.start();
    m_model->sync(m_feed.log().takeChangedFrom());
    showCounters();
}

void frmTraffic::showCounters()
{
    const traffic::Counters c = m_feed.log().counters();
    const QString text =
        QStringLiteral(
            "请求 %1    应答 %2    正确应答 %3    CRC 错误 %4    异常 %5    无应答 %6    "
            "应答时间 中位数 %7 ms  99%: %8 ms")
            .arg(count(c.requests), count(c.replies), count(c.goodReplies), count(c.badCrc),
                 count(c.exceptions), count(c.unanswered), millis(c.medianReplyNs),
                 millis(c.p99ReplyNs));
    QString shown = text;
    // What was heard from another master: both sides, the stations and the
    // functions they used.
    if (const listening::TallyCounts heard = m_feed.log().heardCounts(); heard.frames > 0) {
        shown += u'\n' + tr("监听：%1").arg(QString::fromStdString(listening::tallyText(heard)));
    }
    if (lblCounters->text() != shown) {
        lblCounters->setText(shown);
    }
}

void frmTraffic::showListening(bool on)
{
    chkListen->setChecked(on);
    if (on) {
        chkListen->setEnabled(true);
    }
}

void frmTraffic::setListenAvailable(const QString& whyNot)
{
    // While it is on it can always be turned off.
    const bool available = whyNot.isEmpty() || chkListen->isChecked();
    chkListen->setEnabled(available);
    chkListen->setToolTip(available ? listenTip() : whyNot);
}

void frmTraffic::cmdPause_Click()
{
    const bool pause = !m_feed.log().paused();
    m_feed.setPaused(pause);
    cmdPause->setText(pause ? QStringLiteral("继续") : QStringLiteral("暂停"));
}

void frmTraffic::cmdClear_Click()
{
    m_feed.clear();
    syncNow();
}

void frmTraffic::cmdCopy_Click()
{
    QModelIndexList selected = lstFrames->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected) {
        lines << m_model->rowText(index.row());
    }
    if (!lines.isEmpty()) {
        QApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    }
}

QString frmTraffic::chooseSavePath()
{
    if (m_choosePath) {
        return m_choosePath();
    }
    const QString suggested =
        QDir(QCoreApplication::applicationDirPath())
            .filePath(
                QStringLiteral("通讯记录-%1.csv")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    return QFileDialog::getSaveFileName(this, QStringLiteral("保存通讯记录"), suggested,
                                        QStringLiteral("CSV 文件 (*.csv)"));
}

void frmTraffic::cmdSave_Click()
{
    const QString path = chooseSavePath();
    if (!path.isEmpty()) {
        saveTo(path);
    }
}

bool frmTraffic::saveTo(const QString& path)
{
    const std::string csv = m_feed.log().csv();
    if (const auto error =
            saveAtomically(path, QByteArray(csv.data(), static_cast<qsizetype>(csv.size())))) {
        m_notify(MessageTexts::trafficNotSaved.arg(QDir::toNativeSeparators(path), *error),
                 QMessageBox::Warning);
        return false;
    }
    return true;
}

void frmTraffic::cmdSendFrame_Click()
{
    if (m_sendDialog == nullptr) {
        m_sendDialog = new SendFrameDialog(m_notify, this);
        connect(m_sendDialog, &SendFrameDialog::frameWanted, this, &frmTraffic::frameWanted);
    }
    m_sendDialog->show();
    m_sendDialog->raise();
    m_sendDialog->activateWindow();
}

void frmTraffic::frameSent(const QByteArray& frame)
{
    if (m_sendDialog != nullptr) {
        m_sendDialog->frameSent(frame);
    }
}

void frmTraffic::frameRefused(const QString& why)
{
    if (m_sendDialog != nullptr) {
        m_sendDialog->frameRefused(why);
    }
    m_notify(why, QMessageBox::Warning);
}

} // namespace console

#include "console/frmScan.h"

#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "console/StationProbe.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace console {

namespace {

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* makeField(QWidget* parent, const QString& name, int value)
{
    auto* field = named(new QLineEdit(QString::number(value), parent), name);
    field->setAccessibleName(name);
    field->setAlignment(Qt::AlignCenter);
    field->setMaximumWidth(64);
    return field;
}

QString seconds(std::int64_t ms)
{
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 1);
}

} // namespace

frmScan::frmScan(QWidget* parent) : QDialog(parent), m_probe(std::make_unique<StationProbe>())
{
    setObjectName(QStringLiteral("frmScan"));
    setWindowTitle(QStringLiteral("搜索设备"));
    // The main window waits while the dialog is open: the line has one owner
    // at a time, and the window's commands would find its port closed.
    setWindowModality(Qt::WindowModal);
    buildControls();

    connect(cmdStart, &QPushButton::clicked, this, &frmScan::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmScan::cmdStop_Click);
    connect(tmrTimeLeft, &QTimer::timeout, this, &frmScan::showProgress);
    connect(lstFound, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        emit stationPicked(lstFound->item(row, 0)->data(Qt::UserRole).toInt());
    });
    connect(m_probe.get(), &StationProbe::answered, this, &frmScan::onAnswer);
    connect(m_probe.get(), &StationProbe::silent, this, &frmScan::onSilence);
    connect(m_probe.get(), &StationProbe::lineLost, this, [this](const QString& why) {
        const QString message = QStringLiteral("串口出错，搜索中止：设备可能已断开（%1）").arg(why);
        finish(QStringLiteral("搜索中止"));
        emit lineLost(message);
    });
}

// Only the port is closed here: the main window goes away with its
// dialogs, and is no longer there to take the line back.
frmScan::~frmScan() = default;

void frmScan::buildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* settings = new QGridLayout;
    settings->addWidget(new QLabel(QStringLiteral("设备地址从"), this), 0, 0);
    txtFrom = makeField(this, QStringLiteral("txtFrom"), scan::kDefaultFrom);
    settings->addWidget(txtFrom, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("到"), this), 0, 2);
    txtTo = makeField(this, QStringLiteral("txtTo"), scan::kDefaultTo);
    settings->addWidget(txtTo, 0, 3);
    settings->addWidget(new QLabel(QStringLiteral("(1-247)"), this), 0, 4);
    settings->addWidget(new QLabel(QStringLiteral("每站超时(ms)"), this), 1, 0);
    txtTimeout = makeField(this, QStringLiteral("txtTimeout"), scan::kDefaultTimeoutMs);
    settings->addWidget(txtTimeout, 1, 1);
    settings->addWidget(new QLabel(QStringLiteral("(20-5000)"), this), 1, 2, 1, 3);
    settings->setColumnStretch(5, 1);
    layout->addLayout(settings);

    auto* buttons = new QHBoxLayout;
    cmdStart = named(new QPushButton(QStringLiteral("开始"), this), QStringLiteral("cmdStart"));
    cmdStop = named(new QPushButton(QStringLiteral("停止"), this), QStringLiteral("cmdStop"));
    cmdStop->setEnabled(false);
    // Enter in a field must not press a button the operator did not mean.
    cmdStart->setAutoDefault(false);
    cmdStop->setAutoDefault(false);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    prgScan = named(new QProgressBar(this), QStringLiteral("prgScan"));
    prgScan->setRange(0, scan::kDefaultTo - scan::kDefaultFrom + 1);
    prgScan->setValue(0);
    prgScan->setFormat(QStringLiteral("%v / %m"));
    layout->addWidget(prgScan);
    auto* status = new QHBoxLayout;
    lblAsking = named(new QLabel(QStringLiteral("未开始"), this), QStringLiteral("lblAsking"));
    lblTimeLeft = named(new QLabel(this), QStringLiteral("lblTimeLeft"));
    lblTimeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(lblAsking, 1);
    status->addWidget(lblTimeLeft);
    layout->addLayout(status);

    lstFound = named(new QTableWidget(0, 3, this), QStringLiteral("lstFound"));
    lstFound->setHorizontalHeaderLabels(
        {QStringLiteral("设备地址"), QStringLiteral("风向(度)"), QStringLiteral("应答时间(ms)")});
    lstFound->verticalHeader()->hide();
    lstFound->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lstFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFound->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFound->setToolTip(QStringLiteral("双击一行：把它的地址填入主窗口的设备地址"));
    layout->addWidget(lstFound, 1);
    auto* hint = new QLabel(QStringLiteral("双击一行，把它的地址填入“设备地址”和“将地址”框"), this);
    layout->addWidget(hint);

    tmrTimeLeft = named(new QTimer(this), QStringLiteral("tmrTimeLeft"));
    tmrTimeLeft->setInterval(200);
    resize(420, 380);
}

void frmScan::setLine(const QString& location, int baud)
{
    m_location = location;
    m_baud = baud;
}

void frmScan::setTrafficTap(StationProbe::Tap tap)
{
    m_probe->setTap(std::move(tap));
}

void frmScan::cmdStart_Click()
{
    if (scanning()) {
        return;
    }
    const auto input = scan::checkScanInput(numberOf(txtFrom->text()), numberOf(txtTo->text()),
                                            numberOf(txtTimeout->text()));
    if (const auto* refusal = std::get_if<std::string>(&input)) {
        emit refused(QString::fromStdString(*refusal));
        return;
    }
    if (m_location.isEmpty()) {
        emit refused(MessageTexts::choosePort);
        return;
    }
    if (const QString why = m_lineRefusal ? m_lineRefusal() : QString(); !why.isEmpty()) {
        emit refused(why);
        return;
    }
    const scan::ScanRange range = std::get<scan::ScanRange>(input);

    emit lineWanted();
    if (const auto why = m_probe->open(m_location, m_baud)) {
        emit lineFreed();
        emit refused(QStringLiteral("打开串口出错：%1").arg(*why));
        return;
    }
    lstFound->setRowCount(0);
    m_walk.emplace(range);
    prgScan->setRange(0, range.stations());
    prgScan->setValue(0);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    tmrTimeLeft->start();
    askNext();
}

void frmScan::cmdStop_Click()
{
    if (!scanning()) {
        return;
    }
    finish(QStringLiteral("已停止"));
}

void frmScan::askNext()
{
    const auto station = m_walk->next();
    if (!station) {
        finish(QStringLiteral("搜索完成"));
        return;
    }
    // The request first: the labels' layout takes longer than putting it on
    // the line, and every station would wait for it.
    m_stationClock.start();
    m_probe->ask(*station, m_walk->range().timeoutMs);
    showProgress();
}

void frmScan::onAnswer(int station, const QString& direction, double replyMs)
{
    if (!scanning() || m_walk->current() != station) {
        return;
    }
    addFound(station, direction, replyMs);
    m_walk->settle();
    askNext();
}

void frmScan::onSilence(int station)
{
    if (!scanning() || m_walk->current() != station) {
        return;
    }
    m_walk->settle();
    askNext();
}

void frmScan::finish(const QString& outcome)
{
    const int asked = m_walk->settled();
    const int total = m_walk->range().stations();
    m_walk.reset();
    m_probe->close();
    tmrTimeLeft->stop();
    emit lineFreed();
    cmdStart->setEnabled(true);
    cmdStop->setEnabled(false);
    prgScan->setValue(asked);
    lblAsking->setText(QStringLiteral("%1：已询问 %2 / %3 个地址，找到 %4 台设备")
                           .arg(outcome)
                           .arg(asked)
                           .arg(total)
                           .arg(lstFound->rowCount()));
    lblTimeLeft->clear();
}

void frmScan::showProgress()
{
    if (!scanning()) {
        return;
    }
    prgScan->setValue(m_walk->settled());
    if (const auto station = m_walk->current()) {
        lblAsking->setText(QStringLiteral("正在询问 %1 号设备").arg(*station));
    }
    const auto left = m_walk->timeLeftMs(m_stationClock.elapsed());
    lblTimeLeft->setText(QStringLiteral("最多还需 %1 秒").arg(seconds(left)));
}

void frmScan::addFound(int station, const QString& direction, double replyMs)
{
    const int row = lstFound->rowCount();
    lstFound->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(station));
    number->setData(Qt::UserRole, station);
    lstFound->setItem(row, 0, number);
    lstFound->setItem(row, 1, new QTableWidgetItem(direction));
    lstFound->setItem(row, 2, new QTableWidgetItem(QString::number(replyMs, 'f', 1)));
    for (int column = 0; column < 3; ++column) {
        lstFound->item(row, column)->setTextAlignment(Qt::AlignCenter);
    }
}

void frmScan::hideEvent(QHideEvent* event)
{
    // Closing the dialog (its title bar, Esc, or hide()) ends the scan; a
    // hide from the window system, as when the main window is minimised,
    // does not.
    if (!event->spontaneous()) {
        cmdStop_Click();
    }
    QDialog::hideEvent(event);
}

} // namespace console

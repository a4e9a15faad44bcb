/*
 * Runs a modal search for stations on a serial line and lists those that answer. A start checks
 * the fields, the port and the caller's refusal, takes the line with lineWanted(), opens the probe
 * and creates m_walk. From then on askNext() draws one request from the walk, and the probe's
 * answered or silent signal settles it and calls askNext() again. m_walk is the running state:
 * completion, a stop, a lost line, a failed change of rate and hiding the dialog all end in
 * finish(), which clears it and gives the line back.
 */
#include "console/frmScan.h"

#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "console/StationProbe.h"

#include <QCheckBox>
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

// Hands back the same pointer in its own type, so creating, naming and assigning a widget fit in
// one expression.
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

// Dividing as a double keeps the tenths: 12340 ms gives "12.3".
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
    // A double-click in any column picks the whole row. The numbers come from Qt::UserRole in
    // columns 0 and 3, where addFound() puts them, so those positions must stay in step with it.
    connect(lstFound, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        emit stationPicked(lstFound->item(row, 0)->data(Qt::UserRole).toInt());
        emit ratePicked(lstFound->item(row, 3)->data(Qt::UserRole).toInt());
    });
    connect(m_probe.get(), &StationProbe::answered, this, &frmScan::onAnswer);
    connect(m_probe.get(), &StationProbe::silent, this, &frmScan::onSilence);
    // finish() comes before the signal, so whoever handles lineLost() finds the scan over and the
    // port closed.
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
    chkAllRates = named(new QCheckBox(tr("所有波特率"), this), QStringLiteral("chkAllRates"));
    chkAllRates->setToolTip(tr("依次以 4800、9600、14400 和 19200 波特询问整个地址范围，"
                               "找出地址和波特率都不知道的传感器"));
    settings->addWidget(chkAllRates, 1, 5);
    settings->setColumnStretch(6, 1);
    layout->addLayout(settings);

    auto* buttons = new QHBoxLayout;
    cmdStart = named(new QPushButton(QStringLiteral("开始"), this), QStringLiteral("cmdStart"));
    cmdStop = named(new QPushButton(QStringLiteral("停止"), this), QStringLiteral("cmdStop"));
    // Start and stop are enabled in turn: cmdStart_Click() swaps them once the port is open, and
    // finish() swaps them back.
    cmdStop->setEnabled(false);
    // Enter in a field must not press a button the operator did not mean.
    cmdStart->setAutoDefault(false);
    cmdStop->setAutoDefault(false);
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    prgScan = named(new QProgressBar(this), QStringLiteral("prgScan"));
    // Both ends of the range count, hence the + 1: addresses 1 to 10 are 10 requests. This is only
    // the idle display; each start sets the maximum to the walk's total.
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

    lstFound = named(new QTableWidget(0, 4, this), QStringLiteral("lstFound"));
    lstFound->setHorizontalHeaderLabels({QStringLiteral("设备地址"), QStringLiteral("风向(度)"),
                                         QStringLiteral("应答时间(ms)"), tr("波特率")});
    lstFound->verticalHeader()->hide();
    lstFound->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    lstFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstFound->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstFound->setToolTip(tr("双击一行：把它的地址填入主窗口的设备地址，它的波特率用于本次运行"));
    layout->addWidget(lstFound, 1);
    auto* hint = new QLabel(QStringLiteral("双击一行，把它的地址填入“设备地址”和“将地址”框"), this);
    layout->addWidget(hint);

    tmrTimeLeft = named(new QTimer(this), QStringLiteral("tmrTimeLeft"));
    // Refreshes the remaining time between answers, when nothing else calls showProgress(). It
    // runs only during a scan.
    tmrTimeLeft->setInterval(200);
    resize(480, 380);
}

// Only stores the values for the next start. askNext() reads the location again when it reopens
// the port at another rate, so it must not change during a search over all rates.
void frmScan::setLine(const QString& location, int baud)
{
    m_location = location;
    m_baud = baud;
}

void frmScan::setTrafficTap(StationProbe::Tap tap)
{
    m_probe->setTap(std::move(tap));
}

// Every check comes before lineWanted(), so a refused start leaves the line with its owner. The
// old list is cleared only after the port has opened, so a failed start keeps the earlier results
// too.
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
    // The callback is optional: without one the text is empty, which counts as consent. Calling an
    // empty std::function would throw.
    if (const QString why = m_lineRefusal ? m_lineRefusal() : QString(); !why.isEmpty()) {
        emit refused(why);
        return;
    }
    const scan::ScanRange range = std::get<scan::ScanRange>(input);
    // A search at one rate is a list with one entry, so the rest of the code needs no separate
    // path for it.
    const std::vector<int> rates =
        chkAllRates->isChecked() ? std::vector<int>(rtu::kLineRates.begin(), rtu::kLineRates.end())
                                 : std::vector<int>{m_baud};

    // The owner has to let go of the port before it is opened here. If opening fails, lineFreed()
    // returns the line before the operator is told.
    emit lineWanted();
    if (const auto why = m_probe->open(m_location, rates.front())) {
        emit lineFreed();
        emit refused(QStringLiteral("打开串口出错：%1").arg(*why));
        return;
    }
    // Remembered so that askNext() does not reopen the port for requests at this same rate.
    m_openRate = rates.front();
    if (rates.size() > 1) {
        emit rateSwitched(m_openRate);
    }
    lstFound->setRowCount(0);
    // From here scanning() is true, which askNext() and the answer handlers rely on. The list is
    // emptied first because finish() reports its row count as the number of devices found.
    m_walk.emplace(range, rates);
    prgScan->setRange(0, m_walk->total());
    prgScan->setValue(0);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    tmrTimeLeft->start();
    askNext();
}

// The check matters beyond the button: hideEvent() calls this with or without a scan, and finish()
// reads m_walk, which is empty when none runs.
void frmScan::cmdStop_Click()
{
    if (!scanning()) {
        return;
    }
    finish(QStringLiteral("已停止"));
}

// Puts exactly one request on the line, or ends the scan when the walk has none left. The next
// call comes only after the probe has reported an answer or silence for this one.
void frmScan::askNext()
{
    const auto ask = m_walk->next();
    if (!ask) {
        finish(QStringLiteral("搜索完成"));
        return;
    }
    // True when the walk moves on to another rate: with the port open at 9600 and a request for
    // 14400, the port is opened anew before the request goes out.
    if (ask->rate != m_openRate) {
        // The line again at the next rate: a port and an engine of its own.
        if (const auto why = m_probe->open(m_location, ask->rate)) {
            const QString message =
                tr("串口出错，搜索中止：不能以 %1 波特打开（%2）").arg(ask->rate).arg(*why);
            // The scan is ended and the line freed before the message goes out, as with a lost
            // line.
            finish(QStringLiteral("搜索中止"));
            emit refused(message);
            return;
        }
        m_openRate = ask->rate;
        emit rateSwitched(ask->rate);
    }
    // The request first: the labels' layout takes longer than putting it on
    // the line, and every station would wait for it.
    m_stationClock.start();
    m_probe->ask(ask->station, m_walk->range().timeoutMs);
    showProgress();
}

// Tells the awaited reply from a stray one. A signal for another station, or one that arrives
// after the scan has ended, must not settle the current request.
bool frmScan::asking(int station) const
{
    return scanning() && m_walk->current() && m_walk->current()->station == station;
}

void frmScan::onAnswer(int station, const QString& direction, double replyMs)
{
    if (!asking(station)) {
        return;
    }
    // The rate is taken from current() before settle(), while the answered request is still the
    // current one.
    addFound(station, m_walk->current()->rate, direction, replyMs);
    m_walk->settle(true);
    askNext();
}

void frmScan::onSilence(int station)
{
    if (!asking(station)) {
        return;
    }
    m_walk->settle(false);
    askNext();
}

// The single way out of a scan, and it needs one running. The counts are copied first because
// reset() destroys the walk they come from; after it scanning() is false, so late signals are
// ignored.
void frmScan::finish(const QString& outcome)
{
    const int asked = m_walk->settled();
    const int total = m_walk->total();
    const auto rates = static_cast<int>(m_walk->rates().size());
    m_walk.reset();
    // Closed before lineFreed(), so the owner can reopen the port straight from its handler.
    m_probe->close();
    tmrTimeLeft->stop();
    emit lineFreed();
    cmdStart->setEnabled(true);
    cmdStop->setEnabled(false);
    prgScan->setValue(asked);
    // The wording follows the number of rates. A single-rate search stopped after 12 of 247 with
    // two rows reads "已停止：已询问 12 / 247 个地址，找到 2 台设备".
    if (rates == 1) {
        lblAsking->setText(QStringLiteral("%1：已询问 %2 / %3 个地址，找到 %4 台设备")
                               .arg(outcome)
                               .arg(asked)
                               .arg(total)
                               .arg(lstFound->rowCount()));
    } else {
        lblAsking->setText(tr("%1：%2 种波特率共询问 %3 / %4 次，找到 %5 台设备")
                               .arg(outcome)
                               .arg(rates)
                               .arg(asked)
                               .arg(total)
                               .arg(lstFound->rowCount()));
    }
    lblTimeLeft->clear();
}

// Called by askNext() for each new request and by the timer in between, so it returns at once when
// no walk exists.
void frmScan::showProgress()
{
    if (!scanning()) {
        return;
    }
    prgScan->setValue(m_walk->settled());
    if (const auto ask = m_walk->current()) {
        lblAsking->setText(
            m_walk->rates().size() == 1
                ? QStringLiteral("正在询问 %1 号设备").arg(ask->station)
                : tr("正在以 %1 波特询问 %2 号设备").arg(ask->rate).arg(ask->station));
    }
    // The time since the current request went out is part of the sum, so the figure can change
    // before the station has answered.
    const auto left = m_walk->timeLeftMs(m_stationClock.elapsed());
    lblTimeLeft->setText(QStringLiteral("最多还需 %1 秒").arg(seconds(left)));
}

void frmScan::addFound(int station, int rate, const QString& direction, double replyMs)
{
    const int row = lstFound->rowCount();
    lstFound->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(station));
    // The plain number is kept beside the text, so a double-click reads an int instead of parsing
    // what is displayed. The rate in column 3 works the same way.
    number->setData(Qt::UserRole, station);
    lstFound->setItem(row, 0, number);
    lstFound->setItem(row, 1, new QTableWidgetItem(direction));
    lstFound->setItem(row, 2, new QTableWidgetItem(QString::number(replyMs, 'f', 1)));
    auto* baud = new QTableWidgetItem(QString::number(rate));
    baud->setData(Qt::UserRole, rate);
    lstFound->setItem(row, 3, baud);
    // item() returns null for a cell that was never set, so each column needs its item before this
    // loop.
    for (int column = 0; column < lstFound->columnCount(); ++column) {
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

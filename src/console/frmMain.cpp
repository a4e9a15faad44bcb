#include "console/frmMain.h"

#include "console/BenchLine.h"
#include "console/FrameSender.h"
#include "console/LineHandover.h"
#include "console/LineHistory.h"
#include "console/LineRecovery.h"
#include "console/ListenOnly.h"
#include "console/MeaningTips.h"
#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "console/OperatorRequests.h"
#include "console/PortList.h"
#include "console/QuietLineGate.h"
#include "console/ReplyTexts.h"
#include "console/ShortReplyWatch.h"
#include "console/StatusLamp.h"
#include "console/TrafficFeed.h"
#include "console/WriteConfirmation.h"
#include "console/frmScan.h"
#include "console/frmTraffic.h"
#include "console/frmVerify.h"
#include "console/frmWind.h"
#include "link/HexText.h"
#include "link/Protocol.h"
#include "link/ReplyDecoder.h"
#include "listening/RegistersRead.h"
#include "serial/CommEvents.h"
#include "serial/CommSettings.h"
#include "serial/MSComm.h"
#include "serial/PortFacts.h"
#include "serial/PortName.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <functional>

namespace console {

namespace {

template <typename W> W* named(W* object, const QString& name)
{
    object->setObjectName(name);
    return object;
}

// The line always runs with no parity, 8 data bits and 1 stop bit; only the
// rate varies.
QString lineSettings(int rate)
{
    return QStringLiteral("%1,N,8,1").arg(rate);
}

} // namespace

frmMain::frmMain(const QString& programFolder, MessageSink sink, QWidget* parent)
    : QWidget(parent),
      m_folder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder)
{
    build(this);

    MSComm1 = named(new serial::MSComm(this), QStringLiteral("MSComm1"));
    MSComm1->setPortFolder(m_folder);
    Timer2 = named(new QTimer(this), QStringLiteral("Timer2"));
    // Polls keep their cadence: the timer fires every interval, whatever the
    // reply time.
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer2->setInterval(0);

    m_boxes = new MessageBoxes(std::move(sink), this);
    m_gate =
        new QuietLineGate([this] { return lineActivity(); },
                          [this] { return Timer2->isActive() ? Timer2->interval() : 0; }, this);
    m_traffic = new TrafficFeed(*MSComm1, this);
    m_history = new LineHistory(*MSComm1, *m_traffic, this);
    m_recovery = new LineRecovery(m_state, *MSComm1, *m_boxes, this);
    m_handover = new LineHandover(*MSComm1, *Timer2, *m_traffic, this);
    m_listen = new ListenOnly(*MSComm1, *Timer2, *m_gate, *m_handover, *m_traffic, this);
    m_confirm = new WriteConfirmation(*MSComm1, this);
    m_knownCoefficient = txtsetValue4->text();
    m_tips = new MeaningTips(
        *txtCommand, *txtState, [this] { return std::span<const std::uint8_t>(m_lastFrame); },
        this);

    connectHandlers();
    makeBenchLine();
    Form_Load();
    updateTimerTip();
}

frmMain::~frmMain()
{
    // Before the line and its helpers go: a run under way is recorded then.
    delete m_verify;
}

void frmMain::connectHandlers()
{
    // Request handlers go out only on a quiet line, and not at all while the
    // line is only listened to: then the handler does not run, and the
    // operator is told why.
    const auto request = [this](auto handler, bool poll = false) {
        return [this, handler, poll] {
            if (!m_gate->run([this, handler] { handler(this); }, poll) && !poll) {
                refusedWhileListening();
            }
        };
    };

    connect(Combo1, &QComboBox::activated, this, &frmMain::Combo1_Click);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::cmdCom_Click);
    connect(comDoOnce, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::comDoOnce_Click)));
    connect(cmdOneM, &QPushButton::clicked, this, [this] {
        if (!refusedWhileListening()) {
            cmdOneM_Click();
        }
    });
    connect(cmdStopOnce, &QPushButton::clicked, this, &frmMain::cmdStopOnce_Click);
    connect(Timer2, &QTimer::timeout, this, request(std::mem_fn(&frmMain::Timer2_Timer), true));
    connect(MSComm1, &serial::MSComm::OnComm, this, &frmMain::MSComm1_OnComm);
    connect(cmdREAD4, &QPushButton::clicked, this,
            request([](frmMain* window) { window->cmdREAD_Click(ParamRow); }));
    connect(cmdSet4, &QPushButton::clicked, this,
            request([](frmMain* window) { window->cmdSet_Click(ParamRow); }));
    connect(cmdReadAdd, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::cmdReadAdd_Click)));
    connect(cmdChangeID, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::cmdChangeID_Click)));

    // The line's history and recovery after a pulled cable.
    connect(MSComm1, &serial::MSComm::lineLost, m_history, &LineHistory::lost);
    connect(MSComm1, &serial::MSComm::lineLost, m_recovery, &LineRecovery::lost);
    connect(MSComm1, &serial::MSComm::lineRegained, m_history, &LineHistory::regained);
    connect(MSComm1, &serial::MSComm::lineRegained, m_recovery, &LineRecovery::regained);
    connect(MSComm1, &serial::MSComm::lineAppeared, m_history, &LineHistory::appeared);
    connect(MSComm1, &serial::MSComm::lineAppeared, m_recovery, &LineRecovery::appeared);
    connect(m_history, &LineHistory::changed, this, &frmMain::describeLine);
    connect(Combo1, &PortList::aboutToShowPopup, this, &frmMain::describePortEntries);

    connect(cmdScan, &QPushButton::clicked, this, &frmMain::cmdScan_Click);
    connect(cmdTraffic, &QPushButton::clicked, this, &frmMain::cmdTraffic_Click);
    connect(cmdWind, &QPushButton::clicked, this, &frmMain::cmdWind_Click);
    // A port or line the operator changed is a row of the line monitor.
    connect(Combo1, &QComboBox::activated, m_traffic, &TrafficFeed::noteLine);
    connect(cmdCom, &QPushButton::clicked, m_traffic, &TrafficFeed::noteLine);
    connect(cmdVerify, &QPushButton::clicked, this, &frmMain::cmdVerify_Click);
    // Only listening: the window's polling decides whether it may start, and
    // the value boxes show what another master reads.
    connect(cmdOneM, &QPushButton::clicked, m_listen, &ListenOnly::recheck);
    connect(cmdStopOnce, &QPushButton::clicked, m_listen, &ListenOnly::recheck);
    connect(m_traffic, &TrafficFeed::frameHeard, this, &frmMain::showHeard);
    connect(m_listen, &ListenOnly::switched, this, [this](bool on) {
        // The window's request in flight, if any, is over: nothing heard is
        // its reply, during listening or after it.
        if (on) {
            m_replyTaken = true;
        }
    });
    connect(this, &frmMain::measurementDecoded, this,
            [this](int station, std::uint16_t first, std::optional<std::uint16_t> second) {
                m_readings.record(station, first, second);
            });
    connect(m_handover, &LineHandover::takenBack, this, [this](bool reopened) {
        if (!reopened) {
            bringForward(imgNotConnected);
        }
        // Gone while the other window had it, which tells the operator so.
        if (!reopened && MSComm1->watchingForLine()) {
            m_recovery->holdUntilBack();
        }
        // A rate chosen in the search while it held the line.
        if (MSComm1->baudRate() != m_state.CommRate) {
            chooseRate(m_state.CommRate);
        }
    });

    // A write or address change is done only once its echo confirms it.
    connect(m_confirm, &WriteConfirmation::confirmed, this, [this](const QByteArray& echo) {
        completeReplyBox(echo);
        const auto registerWritten = static_cast<std::uint16_t>(
            256 * static_cast<std::uint8_t>(echo[2]) + static_cast<std::uint8_t>(echo[3]));
        if (registerWritten == rtu::kRangeRegister) {
            m_knownCoefficient = QString::number(256 * static_cast<std::uint8_t>(echo[4]) +
                                                 static_cast<std::uint8_t>(echo[5]));
        }
    });
    connect(m_confirm, &WriteConfirmation::failed, this,
            [this](const QString& message, const QByteArray& reply) {
                completeReplyBox(reply);
                bringForward(imgNotConnected);
                MsgBox(message, QMessageBox::Warning);
            });

    // A reply cut short is shown only: no value, lamp or count changes for it.
    // Made after the receive handler is connected, so a reply it handled is
    // no longer awaited.
    m_shortReply = new ShortReplyWatch(*MSComm1, this);
    connect(m_shortReply, &ShortReplyWatch::cutShort, this, [this](const QByteArray& input) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.constData());
        txtState->setPlainText(QString::fromStdString(
            rtu::replyText(std::span(data, static_cast<std::size_t>(input.size())))));
    });

    // The tooltip of the interval follows the interval, the count and the
    // rate (set by the port list and by saving).
    connect(txtTimerSet, &QLineEdit::textChanged, this, &frmMain::updateTimerTip);
    connect(txtDataLength, &QLineEdit::textChanged, this, &frmMain::updateTimerTip);
    connect(Combo1, &QComboBox::activated, this, &frmMain::updateTimerTip);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::updateTimerTip);
    connect(cmdOneM, &QPushButton::clicked, this, &frmMain::updateTimerTip);
}

// ---- Port settings and start-up -------------------------------------------

void frmMain::Form_Load()
{
    const serial::CommSettings file = serial::readCommSettings(m_folder);
    m_state.CommNum = file.port.value_or(0);
    m_state.CommRate = file.rate;
    txtStationID->setText(QStringLiteral("1"));
    // A port number the component refuses (0, negative, above 255) leaves no
    // entry to match below: the start is then with no port selected.
    MSComm1->setCommPort(m_state.CommNum);
    // The component's input is always binary and it raises no transmit
    // events: of the design's InputMode = 1 and SThreshold = 0 there is
    // nothing to set.
    MSComm1->setInputLen(0);
    MSComm1->setInBufferCount(0);
    MSComm1->setOutBufferCount(0);
    MSComm1->setRThreshold(1);
    if (m_state.CommRate == 0) {
        m_state.CommRate = 9600;
    }
    MSComm1->setSettings(lineSettings(m_state.CommRate));
    for (int i = 0; i < Combo2->count(); ++i) {
        if (Combo2->itemText(i).toInt() == m_state.CommRate) {
            Combo2->setCurrentIndex(i);
        }
    }
    const QString wanted = QStringLiteral("COM%1").arg(m_state.CommNum);
    for (int i = 0; i < Combo1->count(); ++i) {
        if (Combo1->itemText(i) == wanted) {
            Combo1->setCurrentIndex(i);
            Combo1_Click(); // setting the index is a click of the list
            break;
        }
    }
    m_state.ReplyLen = 11;
    MSComm1->setRThreshold(11);
    bringForward(MSComm1->PortOpen() ? imgConnected : imgNotConnected);
    describeLine();
}

bool frmMain::configureSelectedPort()
{
    if (MSComm1->PortOpen()) {
        MSComm1->setPortOpen(false);
    }
    if (Combo1->currentIndex() < 0) {
        MsgBox(MessageTexts::choosePort);
        return false;
    }
    MSComm1->setCommPort(Combo1->currentIndex() + 1);
    m_state.CommNum = static_cast<std::int16_t>(MSComm1->CommPort());
    return true;
}

void frmMain::OpenOnComm()
{
    MSComm1->setRThreshold(1);
}

void frmMain::Combo1_Click()
{
    if (!configureSelectedPort()) {
        return;
    }
    MSComm1->setSettings(lineSettings(m_state.CommRate));
    if (MSComm1->PortOpen()) {
        return;
    }
    // A port that cannot be opened is not reported here: the next command
    // finds it closed and says so.
    MSComm1->setPortOpen(true);
    describeLine();
    OpenOnComm();
    m_state.CommReady = true;
}

void frmMain::cmdCom_Click()
{
    if (!configureSelectedPort()) {
        return;
    }
    const int baud = Combo2->currentIndex();
    m_state.CommRate = static_cast<std::int16_t>(Combo2->itemText(baud < 0 ? 0 : baud).toInt());
    MSComm1->setSettings(lineSettings(m_state.CommRate));
    if (MSComm1->PortOpen()) {
        MsgBox(MessageTexts::portInUse, QMessageBox::Warning, MessageTexts::systemInfo);
        return;
    }
    MSComm1->setPortOpen(true);
    describeLine();
    OpenOnComm();
    m_state.CommReady = true;
    if (const auto error = serial::writeCommSettings(m_folder, m_state.CommNum, m_state.CommRate)) {
        MsgBox(MessageTexts::notSaved.arg(*error), QMessageBox::Warning, MessageTexts::systemInfo);
        return;
    }
    MsgBox(MessageTexts::saved, QMessageBox::NoIcon, MessageTexts::systemNotice);
}

// ---- Requests ---------------------------------------------------------------

void frmMain::armPort()
{
    MSComm1->setInBufferCount(0);
    MSComm1->setInputLen(0);
    MSComm1->setRThreshold(0); // no receive event while the request is prepared
}

bool frmMain::sendRequest(const RequestPlan& plan, const rtu::RequestFrame& frame)
{
    txtState->clear();
    const bool testFirst = plan.portTest == PortTest::BeforeBuilding;
    if (testFirst && !MSComm1->PortOpen()) {
        lineMsgBox(MessageTexts::portNotOpen, m_history->whyNotOpen());
        bringForward(imgNotConnected);
        m_state.CommReady = false;
        return false;
    }
    if (testFirst) {
        bringForward(ImgYellow);
    }
    armPort();
    m_lastFrame = frame;
    m_state.ReplyKind = plan.replyKind;
    m_replyTaken = false;
    m_state.ReplyLen = plan.replyLen;
    MSComm1->setRThreshold(plan.threshold);
    const QString requestText = QString::fromStdString(rtu::requestText(frame));
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
    if (testFirst) {
        // Paint the request's lamp and cleared reply box now: a reply that
        // comes back at once is then handled at once, not after that paint.
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
        const bool sent = MSComm1->Output(bytes);
        txtCommand->setText(requestText);
        return sent;
    }
    txtCommand->setText(requestText);
    if (MSComm1->PortOpen()) {
        bringForward(imgConnected);
        return MSComm1->Output(bytes);
    }
    bringForward(imgNotConnected);
    return false;
}

void frmMain::comDoOnce_Click()
{
    const auto outcome = measurementQuery(
        {txtStationID->text(), txtFunID->text(), txtStartID->text(), txtDataLength->text()});
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    const auto& query = std::get<MeasurementRequest>(outcome);
    sendRequest(planFor(Request::MeasurementQuery, query.registerCount), query.frame);
}

void frmMain::cmdOneM_Click()
{
    showCount(lblCounter, 1);
    m_state.ErrCount = 1;
    showCount(lblErrCounter, m_state.ErrCount);
    const auto interval = pollInterval(txtTimerSet->text());
    if (const auto* refusal = std::get_if<Refusal>(&interval)) {
        MsgBox(refusal->message);
        return;
    }
    Timer2->setInterval(std::get<int>(interval));
    Timer2->start();
}

void frmMain::cmdStopOnce_Click()
{
    Timer2->stop();
}

void frmMain::Timer2_Timer()
{
    // A message box raised by an earlier tick is still open: ticks falling
    // due meanwhile do nothing, so a failing poll shows one box at a time.
    if (m_tickRunning) {
        return;
    }
    const QScopedValueRollback running(m_tickRunning, true);
    if (!numberOf(txtDataLength->text())) {
        txtDataLength->setText(QStringLiteral("1"));
    }
    if (lblCounter->text().toLongLong() > 65535) {
        lblCounter->setText(QStringLiteral("0"));
    }
    if (!m_state.CommReady) {
        return;
    }
    // The counter counts requests that go out: a query that finds the port
    // closed sends nothing. (The design counted that tick too.)
    if (MSComm1->PortOpen()) {
        showCount(lblCounter, lblCounter->text().toLongLong() + 1);
    }
    comDoOnce_Click();
}

void frmMain::cmdREAD_Click(int Index)
{
    txtState->clear();
    const auto outcome = parameterRead(
        {txtStationID->text(), txtFunID->text(), txtStartID->text(), txtDataLength->text()}, Index);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    m_state.ParamIndex = static_cast<std::int16_t>(Index);
    sendRequest(planFor(Request::ParameterRead), std::get<rtu::RequestFrame>(outcome));
}

void frmMain::cmdSet_Click(int Index)
{
    const auto outcome = parameterWrite(txtStationID->text(), txtsetValue4->text(), Index);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    const auto& frame = std::get<rtu::RequestFrame>(outcome);
    if (sendRequest(planFor(Request::ParameterWrite), frame)) {
        // Refused, the box shows again what the sensor last said it holds.
        m_confirm->expect(frame, tr("设置"), {{txtsetValue4, m_knownCoefficient}});
    }
}

void frmMain::cmdReadAdd_Click()
{
    sendRequest(planFor(Request::AddressRead), rtu::addressReadFrame());
}

void frmMain::cmdChangeID_Click()
{
    const auto outcome = addressChange(txtSetID[0]->text(), txtSetID[1]->text());
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    const auto& frame = std::get<rtu::RequestFrame>(outcome);
    const QString station = txtStationID->text();
    const QString address = txtSetID[0]->text();
    if (sendRequest(planFor(Request::AddressChange), frame)) {
        // Refused, later requests still go to the old address.
        m_confirm->expect(frame, tr("执行"), {{txtSetID[0], address}, {txtStationID, station}});
    }
}

// ---- Replies ----------------------------------------------------------------

void frmMain::MSComm1_OnComm()
{
    // Every event counts, whatever its kind.
    ++m_state.ErrCount;
    showCount(lblErrCounter, m_state.ErrCount);
    if (MSComm1->CommEvent() != serial::CommEvents::Receive) {
        return;
    }
    // Taking the input and discarding whatever else arrived re-arms the port
    // for every kind of reply, measurements included.
    const QByteArray input = MSComm1->Input();
    MSComm1->setInBufferCount(0);
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.constData());
    const std::span received(data, static_cast<std::size_t>(input.size()));
    const rtu::DecodedReply reply =
        rtu::decodeReply(m_state.ReplyKind, m_state.ReplyLen, received, m_lastFrame, m_replyTaken);
    // A reply is taken once: whatever arrives after it, until the next
    // request, is shown and counted but decoded into nothing. A refused frame
    // takes nothing, so the real reply behind it can still be taken.
    if (reply.taken()) {
        m_replyTaken = true;
    }

    // Showing the text gives the box the frame's meaning as its tooltip; why
    // a reply was refused goes before it.
    txtState->setPlainText(QString::fromStdString(rtu::replyText(received)));
    if (const QString why = refusalText(reply.refused); !why.isEmpty()) {
        m_tips->prefixReplyTip(why);
    }

    for (const auto& reg : reply.registers) {
        // Registers beyond the window's two boxes are counted only.
        QLineEdit* box = reg.index < static_cast<int>(txtValue.size())
                             ? txtValue[static_cast<std::size_t>(reg.index)]
                             : nullptr;
        if (box != nullptr) {
            box->setText(registerText(reg));
        }
        if (registerCounts(reg)) {
            ++m_state.ErrCount;
            showCount(lblErrCounter, m_state.ErrCount);
        }
        if (box != nullptr) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::Text, Qt::black);
            box->setPalette(palette);
        }
    }
    announceMeasurement(input, reply);
    if (reply.parameterValue && m_state.ParamIndex == ParamRow) {
        m_knownCoefficient = QString::number(*reply.parameterValue);
        txtsetValue4->setText(m_knownCoefficient);
        m_bench->reportCoefficient(static_cast<quint16>(*reply.parameterValue));
    }
    if (reply.address) {
        const QString address = QString::number(*reply.address);
        txtSetID[0]->setText(address);
        txtStationID->setText(address);
    }
    if (reply.taken()) {
        bringForward(imgConnected);
    }
}

// ---- Helpers of the handlers ------------------------------------------------

void frmMain::MsgBox(const QString& text, QMessageBox::Icon icon, const QString& title,
                     const QString& detail)
{
    MessageBoxRequest box;
    box.text = text;
    box.icon = icon;
    box.title = title.isEmpty() ? MessageTexts::appTitle : title;
    box.detail = detail;
    m_boxes->show(box);
}

void frmMain::lineMsgBox(const QString& text, const QString& detail)
{
    MessageBoxRequest box;
    box.text = text;
    box.title = MessageTexts::appTitle;
    box.detail = detail;
    // While the line is watched for, the message closes itself once the line
    // is there.
    if (MSComm1->watchingForLine()) {
        m_boxes->showUntilLineBack(box);
    } else {
        m_boxes->show(box);
    }
}

void frmMain::bringForward(StatusLamp* lamp)
{
    lamp->raise();
}

void frmMain::showCount(QLabel* label, long long value)
{
    label->setText(QString::number(value));
}

QString frmMain::frontLamp() const
{
    // raise() moves a widget to the end of its parent's children: the last
    // lamp among them is the one on top.
    QString front;
    for (QObject* child : Picture2->children()) {
        if (qobject_cast<StatusLamp*>(child) != nullptr) {
            front = child->objectName();
        }
    }
    return front;
}

rtu::LineActivity frmMain::lineActivity() const
{
    if (!MSComm1->PortOpen()) {
        return {};
    }
    // The receive event of an echo comes at its sixth byte: the rest of it
    // is still awaited, and no request may talk over it.
    const bool replyTaken = m_replyTaken && !m_confirm->waiting();
    return {MSComm1->lastReceivedAt(),
            MSComm1->lastSentAt(),
            MSComm1->InBufferCount(),
            MSComm1->RThreshold(),
            replyTaken,
            MSComm1->baudRate(),
            MSComm1->receivePending()};
}

void frmMain::completeReplyBox(const QByteArray& reply)
{
    // The receive handler showed what its threshold took; the rest of the
    // frame came after.
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply.constData());
    const QString whole = QString::fromStdString(
        rtu::replyText(std::span(data, static_cast<std::size_t>(reply.size()))));
    const QString shown = txtState->toPlainText();
    if (!shown.isEmpty() && shown.size() < whole.size() && whole.startsWith(shown)) {
        txtState->setPlainText(whole);
    }
}

void frmMain::updateTimerTip()
{
    txtTimerSet->setToolTip(
        intervalTooShort(txtTimerSet->text(), txtDataLength->text(), MSComm1->baudRate()));
}

void frmMain::describePortEntries()
{
    const auto ports = serial::describePorts(Combo1->count(), m_folder, MSComm1->deviceInventory());
    for (const serial::PortFacts& facts : ports) {
        const QString tip = serial::portTooltip(facts);
        Combo1->setItemData(facts.number - 1, tip, Qt::ToolTipRole);
        Combo1->setItemData(facts.number - 1, tip, Qt::AccessibleDescriptionRole);
    }
}

void frmMain::describeLine()
{
    imgNotConnected->setToolTip(m_history->redLampTip());
    const QString tip = m_history->lampTip();
    ImgYellow->setToolTip(tip);
    imgConnected->setToolTip(tip);
}

// ---- The windows of the tool beside the designed one -------------------------

void frmMain::cmdScan_Click()
{
    if (m_scan == nullptr) {
        m_scan = named(new frmScan(this), QStringLiteral("frmScan"));
        m_scan->setLineRefusal([this] { return m_handover->refusal(); });
        connect(m_scan, &frmScan::lineWanted, this, [this] {
            if (m_handover->lend(QStringLiteral("搜索设备"))) {
                m_bench->reportLost();
            }
        });
        connect(m_scan, &frmScan::lineFreed, m_handover, &LineHandover::takeBack);
        connect(m_scan, &frmScan::refused, this,
                [this](const QString& message) { MsgBox(message); });
        connect(m_scan, &frmScan::lineLost, this,
                [this](const QString& message) { lineMsgBox(message); });
        // The search's frames are rows of the line monitor like the window's.
        m_scan->setTrafficTap([this](const bus::Traffic& frame) { m_traffic->addFrame(frame); });
        connect(m_scan, &frmScan::stationPicked, this, [this](int station) {
            txtStationID->setText(QString::number(station));
            txtSetID[0]->setText(QString::number(station));
        });
        connect(m_scan, &frmScan::ratePicked, this, &frmMain::chooseRate);
        connect(m_scan, &frmScan::rateSwitched, this, [this](int rate) {
            m_traffic->addNote(serial::MSComm::steadyNowNs(),
                               tr("“搜索设备”改用 %1 波特").arg(rate));
        });
    }
    m_scan->setLine(Combo1->currentIndex() < 0
                        ? QString()
                        : serial::portLocation(MSComm1->CommPort(), m_folder),
                    m_state.CommRate);
    m_scan->show();
    m_scan->raise();
    m_scan->activateWindow();
}

void frmMain::cmdTraffic_Click()
{
    if (m_trafficWindow == nullptr) {
        m_trafficWindow = new frmTraffic(
            *m_traffic, [this](const QString& text, QMessageBox::Icon icon) { MsgBox(text, icon); },
            this);
        connectFrameSending(*m_trafficWindow, *m_gate, *MSComm1);
        frmTraffic* monitor = m_trafficWindow;
        connect(monitor, &frmTraffic::listenWanted, this, [this, monitor](bool on) {
            if (!on) {
                m_listen->turnOff();
                return;
            }
            if (const auto why = m_listen->turnOn()) {
                monitor->showListening(false);
                MsgBox(*why, QMessageBox::Warning);
            }
        });
        connect(m_listen, &ListenOnly::switched, monitor, &frmTraffic::showListening);
        connect(m_listen, &ListenOnly::availabilityChanged, monitor,
                [this, monitor] { monitor->setListenAvailable(m_listen->unavailable()); });
        monitor->showListening(m_listen->on());
        monitor->setListenAvailable(m_listen->unavailable());
    }
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

void frmMain::announceMeasurement(const QByteArray& input, const rtu::DecodedReply& reply)
{
    // Registers come only from a reply that answered the request: byte 0 is
    // the station that answered.
    if (reply.registers.empty() || input.isEmpty()) {
        return;
    }
    const auto first = static_cast<std::uint16_t>(reply.registers[0].value);
    std::optional<std::uint16_t> second;
    if (reply.registers.size() >= 2) {
        second = static_cast<std::uint16_t>(reply.registers[1].value);
    }
    emit measurementDecoded(static_cast<std::uint8_t>(input.at(0)), first, second);
}

bool frmMain::refusedWhileListening()
{
    const QString why = m_gate->refusal();
    if (why.isEmpty()) {
        return false;
    }
    MsgBox(why, QMessageBox::Information, QString(),
           tr("在“通讯记录”窗口中取消“只监听”后即可发送。"));
    return true;
}

void frmMain::showHeard(const listening::HeardFrame& frame)
{
    const auto station = numberOf(txtStationID->text());
    if (!station || *station < 1 || *station > 255 || *station != static_cast<int>(*station)) {
        return;
    }
    const auto read = listening::registersRead(frame);
    if (!read || read->station != static_cast<std::uint8_t>(*station) || read->start != 0) {
        return;
    }
    // As the window shows a reply of its own: register 0 in degrees, the
    // second raw. Nothing else of the window changes, and they are no
    // readings of the window's: those are what it asked for itself.
    for (std::size_t i = 0; i < read->values.size() && i < txtValue.size(); ++i) {
        txtValue[i]->setText(registerText({static_cast<int>(i), read->values[i]}));
    }
}

void frmMain::chooseRate(int rate)
{
    for (int i = 0; i < Combo2->count(); ++i) {
        if (Combo2->itemText(i).toInt() == rate) {
            Combo2->setCurrentIndex(i);
        }
    }
    m_state.CommRate = static_cast<std::int16_t>(rate);
    // Lent, the line comes back with the settings it had; the rate is set
    // once it is back.
    if (m_handover->lent() || MSComm1->baudRate() == rate) {
        return;
    }
    MSComm1->setSettings(lineSettings(rate));
    m_traffic->noteLine();
    updateTimerTip();
}

void frmMain::cmdWind_Click()
{
    if (m_wind == nullptr) {
        m_wind = new frmWind(
            m_readings.log(),
            [this](const QString& text, QMessageBox::Icon icon) {
                MsgBox(text, icon, MessageTexts::systemInfo);
            },
            m_folder, this);
        // After the reading is recorded, connected first: the window finds
        // the new reading in the log.
        connect(this, &frmMain::measurementDecoded, m_wind, &frmWind::readingsAdded);
    }
    m_wind->show();
    m_wind->raise();
    m_wind->activateWindow();
}

void frmMain::makeBenchLine()
{
    BenchLine::Window window;
    window.facts = [this] {
        BenchLine::Facts facts;
        const auto station = numberOf(txtStationID->text());
        facts.valid =
            station && *station == wholePart(*station) && *station >= 1 && *station <= 247;
        facts.station = facts.valid ? static_cast<int>(*station) : 0;
        facts.port = Combo1->currentIndex() < 0 ? QString()
                                                : QStringLiteral("COM%1").arg(MSComm1->CommPort());
        facts.baud = m_state.CommRate;
        facts.open = MSComm1->PortOpen();
        facts.refusal = m_gate->refusal();
        return facts;
    };
    // As "读出" is: through the quiet-line gate, into the coefficient box.
    window.readCoefficient = [this] { m_gate->run([this] { cmdREAD_Click(ParamRow); }, false); };
    m_bench = new BenchLine(*Timer2, std::move(window), this);

    // After the reading is recorded: the newest of the log is the one.
    connect(this, &frmMain::measurementDecoded, m_bench, [this] {
        const readings::ReadingsLog& log = m_readings.log();
        m_bench->reportReading(log.at(log.endSeq() - 1));
    });
    connect(MSComm1, &serial::MSComm::lineLost, m_bench, &BenchLine::reportLost);
    connect(MSComm1, &serial::MSComm::lineRegained, m_bench, &BenchLine::reportBack);
    connect(MSComm1, &serial::MSComm::lineAppeared, m_bench, &BenchLine::reportBack);
    connect(m_handover, &LineHandover::takenBack, m_bench, [this](bool reopened) {
        if (reopened) {
            m_bench->reportBack();
        }
    });
    connect(m_bench, &BenchLine::pollingChanged, m_listen, &ListenOnly::recheck);
    // "循环" and "停止" make the polling the operator's.
    connect(cmdOneM, &QPushButton::clicked, m_bench, &BenchLine::operatorPolls);
    connect(cmdStopOnce, &QPushButton::clicked, m_bench, &BenchLine::operatorPolls);
}

void frmMain::cmdVerify_Click()
{
    if (m_verify == nullptr) {
        m_verify = new frmVerify(
            *m_bench,
            [this](const QString& text, QMessageBox::Icon icon) {
                MsgBox(text, icon, MessageTexts::systemInfo);
            },
            m_folder, this);
    }
    m_verify->show();
    m_verify->raise();
    m_verify->activateWindow();
}

} // namespace console

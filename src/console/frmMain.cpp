#include "console/frmMain.h"

#include "console/CaptionFrame.h"
#include "console/MessageTexts.h"
#include "console/NumericText.h"
#include "console/OperatorRequests.h"
#include "console/PanelCacheStyle.h"
#include "console/PortList.h"
#include "console/QuietLineGate.h"
#include "console/ReplyTexts.h"
#include "console/SlashLine.h"
#include "console/StatusLamp.h"
#include "console/TrafficFeed.h"
#include "console/Twips.h"
#include "console/frmScan.h"
#include "console/frmTraffic.h"
#include "console/frmWind.h"
#include "link/FrameMeaning.h"
#include "link/HexText.h"
#include "link/LineTiming.h"
#include "link/Protocol.h"
#include "link/ReplyDecoder.h"
#include "serial/CommEvents.h"
#include "serial/CommSettings.h"
#include "serial/MSComm.h"
#include "serial/PortFacts.h"
#include "serial/PortName.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <chrono>
#include <functional>

namespace console {

namespace {

const QColor windowGrey(0xE0, 0xE0, 0xE0);
constexpr int portEntries = 16;

template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    auto* frame = named(new CaptionFrame(caption, parent), name);
    frame->setGeometry(place);
    return frame;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, QRect place,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto* label = named(new QLabel(caption, parent), name);
    label->setGeometry(place);
    label->setAlignment(align);
    return label;
}

QLineEdit* makeText(QWidget* parent, const QString& name, const QString& text, QRect place,
                    bool centred)
{
    auto* box = named(new QLineEdit(text, parent), name);
    box->setGeometry(place);
    box->setAccessibleName(name);
    if (centred) {
        box->setAlignment(Qt::AlignCenter);
    }
    return box;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    auto* button = named(new QPushButton(caption, parent), name);
    button->setGeometry(place);
    return button;
}

// Typed text never selects an entry, adds one, or raises the click: only a
// pick from the list (or code setting the index) does.
template <typename Combo = QComboBox>
Combo* makeCombo(QWidget* parent, const QString& name, const QStringList& entries,
                 const QString& shown, QRect place)
{
    auto* combo = named(new Combo(parent), name);
    combo->setGeometry(place);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // Left alone, the box selects an entry whose name was typed when editing
    // ends (Enter or focus out).
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    combo->addItems(entries);
    combo->setCurrentIndex(-1);
    combo->setEditText(shown);
    return combo;
}

void setRed(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
}

// A control that changes while polling fills its own background in the
// window's grey: left transparent, each change would also repaint the frame
// beneath it, caption and border.
void paintOwnBackground(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, windowGrey);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The line always runs with no parity, 8 data bits and 1 stop bit; only the
// rate varies.
QString lineSettings(int rate)
{
    return QStringLiteral("%1,N,8,1").arg(rate);
}

QString meaningTip(rtu::Direction direction, const QString& text,
                   std::span<const std::uint8_t> request = {})
{
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const auto bytes = rtu::bytesOfText(text.toStdString());
    if (!bytes) {
        return {};
    }
    const rtu::FrameMeaning meaning = rtu::describeFrame(direction, *bytes, request);
    return QString::fromStdString(meaning.words + "\nCRC " + meaning.crc.text);
}

QFont designFont(const QString& family, double points, bool bold = false)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

frmMain::frmMain(const QString& programFolder, MessageSink sink, QWidget* parent)
    : QWidget(parent),
      m_folder(programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder),
      m_sink(std::move(sink))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(MessageTexts::appTitle);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, windowGrey);
    setPalette(palette);
    setAutoFillBackground(true);
    resize(twips(12315), twips(6660));

    MSComm1 = named(new MSComm(this), QStringLiteral("MSComm1"));
    MSComm1->setPortFolder(m_folder);
    Timer2 = named(new QTimer(this), QStringLiteral("Timer2"));
    // Polls keep their cadence: the timer fires every interval, whatever the
    // reply time.
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer2->setInterval(0);
    m_gate =
        new QuietLineGate([this] { return lineActivity(); },
                          [this] { return Timer2->isActive() ? Timer2->interval() : 0; }, this);
    m_traffic = new TrafficFeed(*MSComm1, this);
    m_replySilence = new QTimer(this);
    m_replySilence->setSingleShot(true);
    m_replySilence->setTimerType(Qt::PreciseTimer);

    buildControls();
    connectHandlers();
    Form_Load();
    updateTimerTip();
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    Frame10 = makeFrame(this, QStringLiteral("Frame10"), QStringLiteral("MODBUS设置"),
                        twipsRect(120, 120, 6015, 735));
    makeLabel(Frame10, QStringLiteral("Label8_0"), QStringLiteral("设备地址"),
              twipsRect(120, 360, 855, 255));
    txtStationID = makeText(Frame10, QStringLiteral("txtStationID"), QStringLiteral("2"),
                            twipsRect(840, 360, 495, 270), true);
    makeLabel(Frame10, QStringLiteral("Label8_3"), QStringLiteral("功 能 码"),
              twipsRect(1560, 360, 855, 255));
    txtFunID = makeText(Frame10, QStringLiteral("txtFunID"), QStringLiteral("3"),
                        twipsRect(2280, 360, 495, 270), true);
    makeLabel(Frame10, QStringLiteral("Label8_1"), QStringLiteral("超始地址"),
              twipsRect(2880, 360, 855, 255));
    txtStartID = makeText(Frame10, QStringLiteral("txtStartID"), QStringLiteral("0"),
                          twipsRect(3600, 360, 495, 270), true);
    makeLabel(Frame10, QStringLiteral("Label8_2"), QStringLiteral("数据长度"),
              twipsRect(4320, 360, 735, 255));
    txtDataLength = makeText(Frame10, QStringLiteral("txtDataLength"), QStringLiteral("1"),
                             twipsRect(5040, 360, 495, 270), true);

    auto* frame6 = makeFrame(this, QStringLiteral("Frame6"), QStringLiteral("运行状态指示"),
                             twipsRect(120, 960, 6015, 615));
    Picture2 = named(new QWidget(frame6), QStringLiteral("Picture2"));
    Picture2->setGeometry(twipsRect(120, 240, 900, 255));
    paintOwnBackground(Picture2);
    const QString lampTip = MessageTexts::lampTip;
    imgNotConnected = named(new StatusLamp(QColor(0xFF, 0x00, 0x00), Picture2),
                            QStringLiteral("imgNotConnected"));
    imgNotConnected->setGeometry(twipsRect(360, 0, 225, 240));
    ImgYellow =
        named(new StatusLamp(QColor(0xFA, 0xEE, 0x02), Picture2), QStringLiteral("ImgYellow"));
    ImgYellow->setGeometry(twipsRect(360, 0, 240, 240));
    imgConnected =
        named(new StatusLamp(QColor(0x28, 0xFA, 0x02), Picture2), QStringLiteral("imgConnected"));
    imgConnected->setGeometry(twipsRect(360, 0, 240, 240));
    for (StatusLamp* lamp : {imgNotConnected, ImgYellow, imgConnected}) {
        lamp->setToolTip(lampTip);
    }
    imgNotConnected->setAccessibleName(QStringLiteral("红灯：串口未打开"));
    ImgYellow->setAccessibleName(QStringLiteral("黄灯：等待应答"));
    imgConnected->setAccessibleName(QStringLiteral("绿灯：通讯正常"));
    lblErrCounter = makeLabel(frame6, QStringLiteral("lblErrCounter"), QStringLiteral("0"),
                              twipsRect(1200, 240, 855, 255), Qt::AlignHCenter | Qt::AlignTop);
    lblErrCounter->setToolTip(QStringLiteral("误码率"));
    paintOwnBackground(lblErrCounter);
    named(new SlashLine(twips(2160), twips(240), twips(2040), twips(480), frame6),
          QStringLiteral("Line1"));
    lblCounter = makeLabel(frame6, QStringLiteral("lblCounter"), QStringLiteral("0"),
                           twipsRect(2280, 240, 735, 255), Qt::AlignHCenter | Qt::AlignTop);
    lblCounter->setToolTip(QStringLiteral("测试统计"));
    paintOwnBackground(lblCounter);

    auto* frame2 = makeFrame(this, QStringLiteral("Frame2"), QStringLiteral("观察窗"),
                             twipsRect(120, 1680, 6135, 2295));
    auto* pictureShow = named(new QWidget(frame2), QStringLiteral("PictureShow"));
    pictureShow->setGeometry(twipsRect(240, 240, 5295, 1575));
    paintOwnBackground(pictureShow);
    auto* direction = makeLabel(pictureShow, QStringLiteral("lblDanWei_1"), QStringLiteral("风向"),
                                twipsRect(360, 720, 855, 495));
    direction->setFont(designFont(QStringLiteral("MS Sans Serif"), 18));
    txtValue[0] = makeText(pictureShow, QStringLiteral("txtValue_0"), QStringLiteral("0"),
                           twipsRect(1440, 600, 2295, 780), true);
    txtValue[0]->setFont(designFont(QStringLiteral("SimSun"), 36));
    txtValue[0]->setStyle(new PanelCacheStyle(txtValue[0]));
    auto* degrees = makeLabel(pictureShow, QStringLiteral("lblDanWei_8"), QStringLiteral("度"),
                              twipsRect(3960, 840, 855, 495));
    degrees->setFont(designFont(QStringLiteral("Arial Black"), 18, true));
    setRed(degrees);
    setRed(makeLabel(pictureShow, QStringLiteral("lblDanWei_4"), QString(),
                     twipsRect(6240, 6000, 495, 495)));
    // In the frame's free strip below the picture box.
    cmdWind = makeButton(frame2, QStringLiteral("cmdWind"), QStringLiteral("风向趋势…"),
                         twipsRect(240, 1860, 1455, 345));

    auto* frame5 = makeFrame(this, QStringLiteral("Frame5"), QStringLiteral("串口设置"),
                             twipsRect(6360, 120, 5835, 780));
    makeLabel(frame5, QStringLiteral("Label3"), QStringLiteral("串口号"),
              twipsRect(120, 240, 615, 255));
    QStringList ports;
    for (int i = 1; i <= portEntries; ++i) {
        ports << QStringLiteral("COM%1").arg(i);
    }
    Combo1 = makeCombo<PortList>(frame5, QStringLiteral("Combo1"), ports, QStringLiteral("COM4"),
                                 twipsRect(720, 240, 1095, 300));
    makeLabel(frame5, QStringLiteral("Label5_2"), QStringLiteral("波特率"),
              twipsRect(2040, 240, 615, 255));
    QStringList rates;
    for (const int rate : rtu::kLineRates) {
        rates << QString::number(rate);
    }
    Combo2 = makeCombo(frame5, QStringLiteral("Combo2"), rates, QStringLiteral("19200"),
                       twipsRect(2640, 240, 1095, 300));
    cmdCom = makeButton(frame5, QStringLiteral("cmdCom"), QStringLiteral("保存设置"),
                        twipsRect(4200, 240, 1095, 375));

    auto* frame7 = makeFrame(this, QStringLiteral("Frame7"), QStringLiteral("参数"),
                             twipsRect(6360, 960, 5895, 1455));
    makeLabel(frame7, QStringLiteral("lblsetValue_4"), QStringLiteral("量程系数"),
              twipsRect(120, 480, 1335, 255));
    txtsetValue4 = makeText(frame7, QStringLiteral("txtsetValue_4"), QStringLiteral("1"),
                            twipsRect(1320, 480, 975, 270), true);
    cmdREAD4 = makeButton(frame7, QStringLiteral("cmdREAD_4"), QStringLiteral("读出"),
                          twipsRect(2640, 480, 1215, 375));
    cmdSet4 = makeButton(frame7, QStringLiteral("cmdSet_4"), QStringLiteral("设置"),
                         twipsRect(4200, 480, 1215, 375));
    setRed(makeLabel(frame7, QStringLiteral("Label2_2"),
                     QStringLiteral("值范围为：20-60000,默认1000"),
                     twipsRect(240, 1080, 5295, 255)));

    auto* frame12 = makeFrame(this, QStringLiteral("Frame12"), QStringLiteral("设备地址修改操作"),
                              twipsRect(6360, 2520, 5895, 1455));
    makeLabel(frame12, QStringLiteral("Label2_7"), QStringLiteral("将地址       改为"),
              twipsRect(360, 480, 1575, 255));
    txtSetID[0] = makeText(frame12, QStringLiteral("txtSetID_0"), QStringLiteral("1"),
                           twipsRect(960, 480, 435, 270), false);
    txtSetID[1] = makeText(frame12, QStringLiteral("txtSetID_1"), QStringLiteral("1"),
                           twipsRect(2280, 480, 555, 270), false);
    cmdChangeID = makeButton(frame12, QStringLiteral("cmdChangeID"), QStringLiteral("执行"),
                             twipsRect(4080, 240, 1215, 495));
    cmdReadAdd = makeButton(frame12, QStringLiteral("cmdReadAdd"), QStringLiteral("读地址"),
                            twipsRect(4080, 840, 1215, 495));
    // In the frame's free corner, under the new-address box and left of "读地址".
    cmdScan = makeButton(frame12, QStringLiteral("cmdScan"), QStringLiteral("搜索设备…"),
                         twipsRect(2400, 840, 1455, 495));
    setRed(makeLabel(frame12, QStringLiteral("Label2_13"), QStringLiteral("地址值范围为：1-249"),
                     twipsRect(360, 960, 1815, 255)));

    auto* frame11 = makeFrame(this, QStringLiteral("Frame11"), QStringLiteral("数据查询操作"),
                              twipsRect(120, 4080, 12135, 1215));
    makeLabel(frame11, QStringLiteral("Label8_4"), QStringLiteral("定时时长(ms)"),
              twipsRect(960, 480, 1215, 255));
    txtTimerSet = makeText(frame11, QStringLiteral("txtTimerSet"), QStringLiteral("1000"),
                           twipsRect(2400, 480, 615, 270), false);
    const QFont commandFont = designFont(QStringLiteral("SimSun"), 14.25, true);
    comDoOnce = makeButton(frame11, QStringLiteral("comDoOnce"), QStringLiteral("单次"),
                           twipsRect(3240, 360, 1680, 600));
    cmdOneM = makeButton(frame11, QStringLiteral("cmdOneM"), QStringLiteral("循环"),
                         twipsRect(5400, 360, 1920, 600));
    cmdStopOnce = makeButton(frame11, QStringLiteral("cmdStopOnce"), QStringLiteral("停止"),
                             twipsRect(7680, 360, 1800, 600));
    for (QPushButton* button : {comDoOnce, cmdOneM, cmdStopOnce}) {
        button->setFont(commandFont);
    }

    auto* frame1 = makeFrame(this, QStringLiteral("Frame1"), QStringLiteral("二次开发命令观察窗口"),
                             twipsRect(120, 5280, 12135, 1335));
    makeLabel(frame1, QStringLiteral("Label1"), QStringLiteral("发送命令:"),
              twipsRect(120, 240, 855, 255));
    txtCommand = makeText(frame1, QStringLiteral("txtCommand"), QString(),
                          twipsRect(960, 240, 4575, 315), false);
    cmdTraffic = makeButton(frame1, QStringLiteral("cmdTraffic"), QStringLiteral("通讯记录…"),
                            twipsRect(5760, 225, 1335, 345));
    cmdTraffic->setToolTip(QStringLiteral("打开通讯记录：线路上的每一帧及其含义、CRC 和应答时间"));
    makeLabel(frame1, QStringLiteral("Label7"), QStringLiteral("接收命令:"),
              twipsRect(120, 600, 855, 255));
    txtState = named(new QPlainTextEdit(frame1), QStringLiteral("txtState"));
    txtState->setGeometry(twipsRect(960, 600, 10935, 615));
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtState->setAccessibleName(QStringLiteral("txtState"));

    auto* frame3 = makeFrame(this, QStringLiteral("Frame3"), QStringLiteral("Frame3"),
                             twipsRect(120, 6720, 12135, 1455));
    auto* timing = makeLabel(frame3, QStringLiteral("lblDanWei_2"), QStringLiteral("计时"),
                             twipsRect(840, 480, 855, 495));
    timing->setFont(designFont(QStringLiteral("MS Sans Serif"), 18));
    txtValue[1] = makeText(frame3, QStringLiteral("txtValue_1"), QStringLiteral("0"),
                           twipsRect(1800, 240, 2295, 780), true);
    txtValue[1]->setFont(designFont(QStringLiteral("SimSun"), 36));
    txtValue[1]->setStyle(new PanelCacheStyle(txtValue[1]));
    makeLabel(frame3, QStringLiteral("lblDanWei_0"),
              QStringLiteral("1个脉冲的时间计数,此处用于调试，调试时将数据长度改为2"),
              twipsRect(4320, 600, 6375, 495));
}

void frmMain::connectHandlers()
{
    // Request handlers go out only on a quiet line.
    const auto request = [this](auto handler, bool poll = false) {
        return [this, handler, poll] { m_gate->run([this, handler] { handler(this); }, poll); };
    };

    connect(Combo1, &QComboBox::activated, this, &frmMain::Combo1_Click);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::cmdCom_Click);
    connect(comDoOnce, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::comDoOnce_Click)));
    connect(cmdOneM, &QPushButton::clicked, this, &frmMain::cmdOneM_Click);
    connect(cmdStopOnce, &QPushButton::clicked, this, &frmMain::cmdStopOnce_Click);
    connect(Timer2, &QTimer::timeout, this, request(std::mem_fn(&frmMain::Timer2_Timer), true));
    connect(MSComm1, &MSComm::OnComm, this, &frmMain::MSComm1_OnComm);
    connect(MSComm1, &MSComm::lineLost, this, &frmMain::lineLost);
    connect(MSComm1, &MSComm::lineRegained, this, &frmMain::lineRegained);
    connect(Combo1, &PortList::aboutToShowPopup, this, &frmMain::describePortEntries);
    connect(cmdREAD4, &QPushButton::clicked, this,
            request([](frmMain* window) { window->cmdREAD_Click(ParamRow); }));
    connect(cmdSet4, &QPushButton::clicked, this,
            request([](frmMain* window) { window->cmdSet_Click(ParamRow); }));
    connect(cmdReadAdd, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::cmdReadAdd_Click)));
    connect(cmdChangeID, &QPushButton::clicked, this,
            request(std::mem_fn(&frmMain::cmdChangeID_Click)));

    connect(cmdScan, &QPushButton::clicked, this, &frmMain::cmdScan_Click);
    connect(cmdTraffic, &QPushButton::clicked, this, &frmMain::cmdTraffic_Click);
    connect(cmdWind, &QPushButton::clicked, this, &frmMain::cmdWind_Click);
    connect(this, &frmMain::measurementDecoded, this, &frmMain::recordReading);

    // The boxes' tooltips say what the frame they show means.
    connect(txtCommand, &QLineEdit::textChanged, this, [this](const QString& text) {
        txtCommand->setToolTip(meaningTip(rtu::Direction::Request, text));
    });
    connect(txtState, &QPlainTextEdit::textChanged, this, [this] {
        txtState->setToolTip(
            meaningTip(rtu::Direction::Reply, txtState->toPlainText(), m_lastFrame));
    });
    // A reply that stops short of the receive threshold raises no receive
    // event; once the line has been silent for a frame gap it is shown all
    // the same. Connected after the receive handler, so a reply it handled
    // is no longer awaited.
    connect(MSComm1, &MSComm::bytesSent, this, [this] { m_awaitingReply = true; });
    connect(MSComm1, &MSComm::OnComm, this, [this] {
        if (MSComm1->CommEvent() == CommEvents::Receive) {
            m_awaitingReply = false;
        }
    });
    connect(MSComm1, &MSComm::bytesReceived, this, &frmMain::watchShortReply);
    connect(m_replySilence, &QTimer::timeout, this, &frmMain::showShortReply);

    // The tooltip of the interval follows the interval, the count and the
    // rate (set by the port list and by saving).
    connect(txtTimerSet, &QLineEdit::textChanged, this, &frmMain::updateTimerTip);
    connect(txtDataLength, &QLineEdit::textChanged, this, &frmMain::updateTimerTip);
    connect(Combo1, &QComboBox::activated, this, &frmMain::updateTimerTip);
    connect(cmdCom, &QPushButton::clicked, this, &frmMain::updateTimerTip);
    connect(cmdOneM, &QPushButton::clicked, this, &frmMain::updateTimerTip);
}

rtu::LineActivity frmMain::lineActivity() const
{
    if (!MSComm1->PortOpen()) {
        return {};
    }
    return {MSComm1->lastReceivedAt(), MSComm1->lastSentAt(), MSComm1->InBufferCount(),
            MSComm1->RThreshold(),     m_replyTaken,          MSComm1->baudRate(),
            MSComm1->receivePending()};
}

void frmMain::updateTimerTip()
{
    txtTimerSet->setToolTip(
        intervalTooShort(txtTimerSet->text(), txtDataLength->text(), MSComm1->baudRate()));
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

void frmMain::MsgBox(const QString& text, QMessageBox::Icon icon, const QString& title,
                     const QString& detail)
{
    const MessageBoxRequest request{text, icon, title.isEmpty() ? MessageTexts::appTitle : title,
                                    detail};
    ++m_boxesOpen;
    if (m_sink) {
        m_sink(request);
    } else {
        QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok, this);
        if (!request.detail.isEmpty()) {
            box.setDetailedText(request.detail);
        }
        box.exec();
    }
    --m_boxesOpen;
    if (m_boxesOpen == 0 && m_readyAfterBox) {
        // The line came back while the box was open. The handler that showed
        // it goes on from here (a failed query marks the link not ready), so
        // the link is marked ready once that handler has finished.
        m_readyAfterBox = false;
        QMetaObject::invokeMethod(
            this, [this] { m_state.CommReady = MSComm1->PortOpen(); }, Qt::QueuedConnection);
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

// ---- The line monitor ---------------------------------------------------------

void frmMain::cmdTraffic_Click()
{
    if (m_trafficWindow == nullptr) {
        m_trafficWindow = new frmTraffic(
            *m_traffic, [this](const QString& text, QMessageBox::Icon icon) { MsgBox(text, icon); },
            this);
    }
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

bool frmMain::shortOfThreshold() const
{
    const int buffered = MSComm1->InBufferCount();
    return m_awaitingReply && buffered > 0 && buffered < MSComm1->RThreshold();
}

void frmMain::watchShortReply()
{
    if (!shortOfThreshold()) {
        m_replySilence->stop();
        return;
    }
    // The silence is measured from the last byte when the timer strikes, so
    // the bytes that follow need not start it again.
    if (!m_replySilence->isActive()) {
        m_replySilence->start(std::chrono::ceil<std::chrono::milliseconds>(
            std::chrono::nanoseconds(rtu::interFrameGapNs(m_state.CommRate))));
    }
}

void frmMain::showShortReply()
{
    // Shown only: no value, lamp or count changes for a reply cut short.
    if (shortOfThreshold()) {
        const std::chrono::nanoseconds gap(rtu::interFrameGapNs(m_state.CommRate));
        const std::chrono::nanoseconds quiet =
            std::chrono::steady_clock::now() - MSComm1->lastReceivedAt();
        if (quiet < gap) {
            m_replySilence->start(std::chrono::ceil<std::chrono::milliseconds>(gap - quiet));
            return;
        }
        const QByteArray input = MSComm1->peekInput();
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.constData());
        txtState->setPlainText(QString::fromStdString(
            rtu::replyText(std::span(data, static_cast<std::size_t>(input.size())))));
    }
}

// ---- Port settings and start-up -------------------------------------------

void frmMain::Form_Load()
{
    const CommSettings file = readCommSettings(m_folder);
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
    if (const auto error = writeCommSettings(m_folder, m_state.CommNum, m_state.CommRate)) {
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

void frmMain::sendRequest(const console::RequestPlan& plan, const rtu::RequestFrame& frame)
{
    txtState->clear();
    const bool testFirst = plan.portTest == console::PortTest::BeforeBuilding;
    if (testFirst && !MSComm1->PortOpen()) {
        MsgBox(MessageTexts::portNotOpen, QMessageBox::NoIcon, QString(), whyNotOpen());
        bringForward(imgNotConnected);
        m_state.CommReady = false;
        return;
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
        MSComm1->Output(bytes);
        txtCommand->setText(requestText);
        return;
    }
    txtCommand->setText(requestText);
    if (MSComm1->PortOpen()) {
        bringForward(imgConnected);
        MSComm1->Output(bytes);
    } else {
        bringForward(imgNotConnected);
    }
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
    sendRequest(console::planFor(console::Request::MeasurementQuery, query.registerCount),
                query.frame);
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
    showCount(lblCounter, lblCounter->text().toLongLong() + 1);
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
    sendRequest(console::planFor(console::Request::ParameterRead),
                std::get<rtu::RequestFrame>(outcome));
}

void frmMain::cmdSet_Click(int Index)
{
    const auto outcome = parameterWrite(txtStationID->text(), txtsetValue4->text(), Index);
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    sendRequest(console::planFor(console::Request::ParameterWrite),
                std::get<rtu::RequestFrame>(outcome));
}

void frmMain::cmdReadAdd_Click()
{
    sendRequest(console::planFor(console::Request::AddressRead), rtu::addressReadFrame());
}

void frmMain::cmdChangeID_Click()
{
    const auto outcome = addressChange(txtSetID[0]->text(), txtSetID[1]->text());
    if (const auto* refusal = std::get_if<Refusal>(&outcome)) {
        MsgBox(refusal->message);
        return;
    }
    sendRequest(console::planFor(console::Request::AddressChange),
                std::get<rtu::RequestFrame>(outcome));
}

// ---- The search for stations -----------------------------------------------

void frmMain::cmdScan_Click()
{
    if (m_scan == nullptr) {
        m_scan = named(new frmScan(this), QStringLiteral("frmScan"));
        connect(m_scan, &frmScan::lineWanted, this, &frmMain::scanTakesLine);
        connect(m_scan, &frmScan::lineFreed, this, &frmMain::scanFreesLine);
        connect(m_scan, &frmScan::refused, this,
                [this](const QString& message) { MsgBox(message); });
        connect(m_scan, &frmScan::stationPicked, this, [this](int station) {
            txtStationID->setText(QString::number(station));
            txtSetID[0]->setText(QString::number(station));
        });
    }
    m_scan->setLine(Combo1->currentIndex() < 0 ? QString()
                                               : portLocation(MSComm1->CommPort(), m_folder),
                    m_state.CommRate);
    m_scan->show();
    m_scan->raise();
    m_scan->activateWindow();
}

void frmMain::scanTakesLine()
{
    m_pollingBeforeScan = Timer2->isActive();
    Timer2->stop();
    MSComm1->releaseLine();
    // The scan's own frames do not pass the window's port: the record says
    // where they went.
    m_traffic->addNote(MSComm::steadyNowNs(), QStringLiteral("线路交给“搜索设备”"));
}

void frmMain::scanFreesLine()
{
    const bool reopened = MSComm1->reclaimLine();
    m_traffic->addNote(MSComm::steadyNowNs(), QStringLiteral("“搜索设备”交还线路"));
    if (!reopened) {
        bringForward(imgNotConnected);
    }
    // Polling goes on with its interval and its counts; the first poll comes
    // an interval after the scan.
    if (m_pollingBeforeScan) {
        Timer2->start();
    }
}

// ---- Replies ----------------------------------------------------------------

void frmMain::MSComm1_OnComm()
{
    // Every event counts, whatever its kind.
    ++m_state.ErrCount;
    showCount(lblErrCounter, m_state.ErrCount);
    if (MSComm1->CommEvent() != CommEvents::Receive) {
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
    if (reply.refused.fault == rtu::ReplyFault::None) {
        m_replyTaken = true;
    }

    // Showing the text gives the box the frame's meaning as its tooltip; why
    // a reply was refused goes before it.
    txtState->setPlainText(QString::fromStdString(rtu::replyText(received)));
    if (const QString why = refusalText(reply.refused); !why.isEmpty()) {
        txtState->setToolTip(why + QLatin1Char('\n') + txtState->toolTip());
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
        txtsetValue4->setText(QString::number(*reply.parameterValue));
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

// ---- Where the ports lead, and the line's history ---------------------------

void frmMain::describePortEntries()
{
    const auto ports = describePorts(Combo1->count(), m_folder, MSComm1->deviceInventory());
    for (const PortFacts& facts : ports) {
        const QString tip = portTooltip(facts);
        Combo1->setItemData(facts.number - 1, tip, Qt::ToolTipRole);
        Combo1->setItemData(facts.number - 1, tip, Qt::AccessibleDescriptionRole);
    }
}

QString frmMain::whyNotOpen() const
{
    if (MSComm1->PortOpen()) {
        return {};
    }
    if (MSComm1->watchingForLine()) {
        return QStringLiteral("线路于 %1 断开（系统报告：%2），设备回来后自动重新打开。")
            .arg(m_lostAt.toString(QStringLiteral("HH:mm:ss")), m_lostWhy);
    }
    return openFailureText(MSComm1->openFailure());
}

void frmMain::describeLine()
{
    QStringList history;
    if (m_lostAt.isValid()) {
        history << QStringLiteral("线路断开于 %1（系统报告：%2）")
                       .arg(m_lostAt.toString(QStringLiteral("HH:mm:ss")), m_lostWhy);
    }
    if (m_regainedAt.isValid()) {
        history << QStringLiteral("线路恢复于 %1")
                       .arg(m_regainedAt.toString(QStringLiteral("HH:mm:ss")));
    }
    QStringList red{MessageTexts::lampTip};
    if (const QString why = whyNotOpen(); !why.isEmpty()) {
        red << why;
    }
    imgNotConnected->setToolTip((red + history).join(QLatin1Char('\n')));
    const QString tip = (QStringList{MessageTexts::lampTip} + history).join(QLatin1Char('\n'));
    ImgYellow->setToolTip(tip);
    imgConnected->setToolTip(tip);
}

void frmMain::lineLost(const QString& why)
{
    m_lostAt = QDateTime::currentDateTime();
    m_lostWhy = why;
    m_regainedAt = QDateTime();
    m_readyWhenLost = m_state.CommReady;
    describeLine();
    m_traffic->addNote(MSComm::steadyNowNs(), QStringLiteral("线路中断：%1").arg(why));
}

void frmMain::lineRegained()
{
    m_regainedAt = QDateTime::currentDateTime();
    describeLine();
    m_traffic->addNote(MSComm::steadyNowNs(), QStringLiteral("线路恢复，已按原设置重新打开"));
    if (!m_readyWhenLost) {
        return;
    }
    // Polling that was on goes on (see MsgBox for a box open meanwhile).
    if (m_boxesOpen > 0) {
        m_readyAfterBox = true;
        return;
    }
    m_state.CommReady = true;
}

// ---- Readings and the wind window ----------------------------------------------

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

void frmMain::recordReading(int station, std::uint16_t first, std::optional<std::uint16_t> second)
{
    using namespace std::chrono;
    readings::Reading reading;
    reading.monoMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    reading.wallMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    reading.station = static_cast<std::uint8_t>(station);
    reading.raw = first;
    reading.second = second;
    m_readings.append(reading);
}

void frmMain::cmdWind_Click()
{
    if (m_wind == nullptr) {
        m_wind = new frmWind(
            m_readings,
            [this](const QString& text, QMessageBox::Icon icon) {
                MsgBox(text, icon, MessageTexts::systemInfo);
            },
            m_folder, this);
        // After recordReading, connected first: the window finds the new
        // reading in the log.
        connect(this, &frmMain::measurementDecoded, m_wind, &frmWind::readingsAdded);
    }
    m_wind->show();
    m_wind->raise();
    m_wind->activateWindow();
}

} // namespace console

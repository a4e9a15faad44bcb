/*
 * Builds the main window's controls and leaves pointers to them in the MainForm members. The
 * helpers in the unnamed namespace each create a widget under a parent, set its object name and
 * place, and hand it back; build() then calls them frame by frame. A control's rectangle is
 * relative to its own frame or panel, not to the window. Qt deletes the widgets with their
 * parents, so the members are plain pointers that own nothing and must not be used once the window
 * is gone.
 */
#include "console/MainForm.h"

#include "console/CaptionFrame.h"
#include "console/MessageTexts.h"
#include "console/PanelCacheStyle.h"
#include "console/PortList.h"
#include "console/SlashLine.h"
#include "console/StatusLamp.h"
#include "console/Twips.h"
#include "link/Protocol.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace console {

namespace {

// Shared by the window and paintOwnBackground(): the two must stay equal, or the self-painted
// controls would show as patches against the window.
const QColor windowGrey(0xE0, 0xE0, 0xE0);
constexpr int portEntries = 16;

// Returns the pointer with its own type, so a new widget can be named and assigned in one
// expression without a cast.
template <typename W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// The controls made with the returned frame as parent take their coordinates from the frame's top
// left corner, so moving a frame moves its contents too.
QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption, QRect place)
{
    auto* frame = named(new CaptionFrame(caption, parent), name);
    frame->setGeometry(place);
    return frame;
}

// QLabel centres its text vertically by default; the default argument here puts it at the top
// instead, so a caption's height in the rectangle does not shift its text.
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
    // The caption beside a box is a separate label that is not tied to it, so the box gets its
    // object name as the name assistive tools read.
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
    // Must come before the completer and line edit calls below: the combo box has a line edit only
    // once it is editable.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // Left alone, the box selects an entry whose name was typed when editing
    // ends (Enter or focus out).
    QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    // Adding to an empty combo box makes its first entry current, so the index is reset only after
    // the entries are in.
    combo->addItems(entries);
    // With no entry current, currentIndex() is -1 although a text is shown. Code that needs the
    // choice has to read the text, as the index says only whether an entry was picked.
    combo->setCurrentIndex(-1);
    // Has to follow the index reset, which clears the edit text.
    combo->setEditText(shown);
    return combo;
}

void setRed(QLabel* label)
{
    QPalette palette = label->palette();
    // QLabel draws plain text with the WindowText role; the other roles keep the values copied
    // from the label's own palette.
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
    // Auto fill uses the palette's Window role, which is why that role is set first. Child widgets
    // inherit the palette but not the filling.
    widget->setAutoFillBackground(true);
}

// Takes points as a double because the design has fractional sizes, such as the 14.25 of the
// command buttons. The size must be above zero.
QFont designFont(const QString& family, double points, bool bold = false)
{
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

// Call it once, with a window that is not null and before the window is shown. Afterwards every
// pointer member is set. A second call would add a second set of controls and point the members at
// those. Qt's default Tab order is the order of creation, so moving a block here also changes how
// the focus travels.
void MainForm::build(QWidget* window)
{
    window->setObjectName(QStringLiteral("frmMain"));
    window->setWindowTitle(MessageTexts::appTitle);
    // CustomizeWindowHint turns off the default title bar hints, so only the ones named here
    // remain and there is no maximise button. Changing the flags of a visible window hides it, one
    // more reason to build before showing.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, windowGrey);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // Only the initial size; nothing here fixes it. A twip is 1/1440 inch, so 12315 by 6660 is
    // about 8.55 by 4.63 inches.
    window->resize(twips(12315), twips(6660));

    // The four fields start with values that measurementQuery() accepts: station 2, function 3,
    // start 0 and a count of 1, which is within its 1 to 24.
    auto* frame10 = makeFrame(window, QStringLiteral("Frame10"), QStringLiteral("MODBUS设置"),
                              twipsRect(120, 120, 6015, 735));
    makeLabel(frame10, QStringLiteral("Label8_0"), QStringLiteral("设备地址"),
              twipsRect(120, 360, 855, 255));
    // Example of the nested coordinates: 840, 360 inside a frame at 120, 120 puts this box at 960,
    // 480 in the window.
    txtStationID = makeText(frame10, QStringLiteral("txtStationID"), QStringLiteral("2"),
                            twipsRect(840, 360, 495, 270), true);
    makeLabel(frame10, QStringLiteral("Label8_3"), QStringLiteral("功 能 码"),
              twipsRect(1560, 360, 855, 255));
    txtFunID = makeText(frame10, QStringLiteral("txtFunID"), QStringLiteral("3"),
                        twipsRect(2280, 360, 495, 270), true);
    makeLabel(frame10, QStringLiteral("Label8_1"), QStringLiteral("超始地址"),
              twipsRect(2880, 360, 855, 255));
    txtStartID = makeText(frame10, QStringLiteral("txtStartID"), QStringLiteral("0"),
                          twipsRect(3600, 360, 495, 270), true);
    makeLabel(frame10, QStringLiteral("Label8_2"), QStringLiteral("数据长度"),
              twipsRect(4320, 360, 735, 255));
    txtDataLength = makeText(frame10, QStringLiteral("txtDataLength"), QStringLiteral("1"),
                             twipsRect(5040, 360, 495, 270), true);

    auto* frame6 = makeFrame(window, QStringLiteral("Frame6"), QStringLiteral("运行状态指示"),
                             twipsRect(120, 960, 6015, 615));
    // A panel of its own for the lamps, filled with the window's grey so that a lamp change is
    // repainted from here and not from the frame.
    Picture2 = named(new QWidget(frame6), QStringLiteral("Picture2"));
    Picture2->setGeometry(twipsRect(120, 240, 900, 255));
    paintOwnBackground(Picture2);
    const QString lampTip = MessageTexts::lampTip;
    // The three lamps lie on the same spot of the panel. Among visible siblings Qt paints the one
    // created last on top, so the lamp that is seen depends on which are visible and, if several
    // are, on this order of creation.
    imgNotConnected = named(new StatusLamp(QColor(0xFF, 0x00, 0x00), Picture2),
                            QStringLiteral("imgNotConnected"));
    imgNotConnected->setGeometry(twipsRect(360, 0, 225, 240));
    ImgYellow =
        named(new StatusLamp(QColor(0xFA, 0xEE, 0x02), Picture2), QStringLiteral("ImgYellow"));
    ImgYellow->setGeometry(twipsRect(360, 0, 240, 240));
    imgConnected =
        named(new StatusLamp(QColor(0x28, 0xFA, 0x02), Picture2), QStringLiteral("imgConnected"));
    imgConnected->setGeometry(twipsRect(360, 0, 240, 240));
    // One tip for all three, since the operator sees them as a single indicator that changes
    // colour.
    for (StatusLamp* lamp : {imgNotConnected, ImgYellow, imgConnected}) {
        lamp->setToolTip(lampTip);
    }
    // Colour is the only visible difference between the lamps, so these names put each state in
    // words: port not open, waiting for a reply, communication normal.
    imgNotConnected->setAccessibleName(QStringLiteral("红灯：串口未打开"));
    ImgYellow->setAccessibleName(QStringLiteral("黄灯：等待应答"));
    imgConnected->setAccessibleName(QStringLiteral("绿灯：通讯正常"));
    // Centred horizontally so that the number stays in the middle of its field as it gains digits.
    lblErrCounter = makeLabel(frame6, QStringLiteral("lblErrCounter"), QStringLiteral("0"),
                              twipsRect(1200, 240, 855, 255), Qt::AlignHCenter | Qt::AlignTop);
    lblErrCounter->setToolTip(QStringLiteral("误码率"));
    paintOwnBackground(lblErrCounter);
    // The stroke stands in the gap between the two counters: the left one ends at 1200 + 855 =
    // 2055 and the right one starts at 2280. Moving either counter means moving the line as well.
    named(new SlashLine(twips(2160), twips(240), twips(2040), twips(480), frame6),
          QStringLiteral("Line1"));
    lblCounter = makeLabel(frame6, QStringLiteral("lblCounter"), QStringLiteral("0"),
                           twipsRect(2280, 240, 735, 255), Qt::AlignHCenter | Qt::AlignTop);
    lblCounter->setToolTip(QStringLiteral("测试统计"));
    paintOwnBackground(lblCounter);

    auto* frame2 = makeFrame(window, QStringLiteral("Frame2"), QStringLiteral("观察窗"),
                             twipsRect(120, 1680, 6135, 2295));
    // The large reading and its captions sit on this panel, which paints its own grey, so a new
    // reading does not make the frame behind it repaint.
    auto* pictureShow = named(new QWidget(frame2), QStringLiteral("PictureShow"));
    pictureShow->setGeometry(twipsRect(240, 240, 5295, 1575));
    paintOwnBackground(pictureShow);
    auto* direction = makeLabel(pictureShow, QStringLiteral("lblDanWei_1"), QStringLiteral("风向"),
                                twipsRect(360, 720, 855, 495));
    direction->setFont(designFont(QStringLiteral("MS Sans Serif"), 18));
    txtValue[0] = makeText(pictureShow, QStringLiteral("txtValue_0"), QStringLiteral("0"),
                           twipsRect(1440, 600, 2295, 780), true);
    txtValue[0]->setFont(designFont(QStringLiteral("SimSun"), 36));
    // setStyle() does not take ownership of the style. Each of the two reading boxes gets an
    // object of its own, constructed with that box.
    txtValue[0]->setStyle(new PanelCacheStyle(txtValue[0]));
    auto* degrees = makeLabel(pictureShow, QStringLiteral("lblDanWei_8"), QStringLiteral("度"),
                              twipsRect(3960, 840, 855, 495));
    degrees->setFont(designFont(QStringLiteral("Arial Black"), 18, true));
    setRed(degrees);
    // Placed at 6240, 6000 on a panel of 5295 by 1575, so it falls outside its parent, where Qt
    // clips it. It has no text and no member points to it.
    setRed(makeLabel(pictureShow, QStringLiteral("lblDanWei_4"), QString(),
                     twipsRect(6240, 6000, 495, 495)));
    // In the frame's free strip below the picture box.
    cmdWind = makeButton(frame2, QStringLiteral("cmdWind"), QStringLiteral("风向趋势…"),
                         twipsRect(240, 1860, 1455, 345));
    // Starts 120 twips after the button before it, which ends at 240 + 1455 = 1695.
    cmdVerify = makeButton(frame2, QStringLiteral("cmdVerify"), QStringLiteral("校验…"),
                           twipsRect(1815, 1860, 1215, 345));
    cmdVerify->setToolTip(
        QStringLiteral("校验传感器：在各参考角度比较读数，给出误差、回差、结论和证书"));

    auto* frame5 = makeFrame(window, QStringLiteral("Frame5"), QStringLiteral("串口设置"),
                             twipsRect(6360, 120, 5835, 780));
    makeLabel(frame5, QStringLiteral("Label3"), QStringLiteral("串口号"),
              twipsRect(120, 240, 615, 255));
    QStringList ports;
    // Counts from 1 and includes the limit, so the entries run from COM1 to COM16.
    for (int i = 1; i <= portEntries; ++i) {
        ports << QStringLiteral("COM%1").arg(i);
    }
    // The explicit template argument makes the box a PortList and gives the member that type
    // without a cast. COM4 is only the text shown at the start; no entry is selected.
    Combo1 = makeCombo<PortList>(frame5, QStringLiteral("Combo1"), ports, QStringLiteral("COM4"),
                                 twipsRect(720, 240, 1095, 300));
    makeLabel(frame5, QStringLiteral("Label5_2"), QStringLiteral("波特率"),
              twipsRect(2040, 240, 615, 255));
    QStringList rates;
    // Taken from the link layer's own table, so a rate added there appears in the list without a
    // change here.
    for (const int rate : rtu::kLineRates) {
        rates << QString::number(rate);
    }
    // As with the port, 19200 is shown as text and not looked up in the list, so it would still be
    // shown if the table lost that rate.
    Combo2 = makeCombo(frame5, QStringLiteral("Combo2"), rates, QStringLiteral("19200"),
                       twipsRect(2640, 240, 1095, 300));
    cmdCom = makeButton(frame5, QStringLiteral("cmdCom"), QStringLiteral("保存设置"),
                        twipsRect(4200, 240, 1095, 375));

    auto* frame7 = makeFrame(window, QStringLiteral("Frame7"), QStringLiteral("参数"),
                             twipsRect(6360, 960, 5895, 1455));
    makeLabel(frame7, QStringLiteral("lblsetValue_4"), QStringLiteral("量程系数"),
              twipsRect(120, 480, 1335, 255));
    // The object name keeps the row number after an underscore, txtsetValue_4, while the member is
    // txtsetValue4. A lookup with findChild() needs the first form.
    txtsetValue4 = makeText(frame7, QStringLiteral("txtsetValue_4"), QStringLiteral("1"),
                            twipsRect(1320, 480, 975, 270), true);
    cmdREAD4 = makeButton(frame7, QStringLiteral("cmdREAD_4"), QStringLiteral("读出"),
                          twipsRect(2640, 480, 1215, 375));
    cmdSet4 = makeButton(frame7, QStringLiteral("cmdSet_4"), QStringLiteral("设置"),
                         twipsRect(4200, 480, 1215, 375));
    setRed(makeLabel(frame7, QStringLiteral("Label2_2"),
                     QStringLiteral("值范围为：20-60000,默认1000"),
                     twipsRect(240, 1080, 5295, 255)));

    auto* frame12 = makeFrame(window, QStringLiteral("Frame12"), QStringLiteral("设备地址修改操作"),
                              twipsRect(6360, 2520, 5895, 1455));
    // The run of blanks in this caption is the room for the first address box, which covers 960 to
    // 1395 within the label's 360 to 1935. Changing the text or its font can push words under the
    // box.
    makeLabel(frame12, QStringLiteral("Label2_7"), QStringLiteral("将地址       改为"),
              twipsRect(360, 480, 1575, 255));
    // Created after the label it overlaps, so it lies on top of it and receives the clicks. Index
    // 0 stands before the caption's "改为" and index 1 after it.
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

    auto* frame11 = makeFrame(window, QStringLiteral("Frame11"), QStringLiteral("数据查询操作"),
                              twipsRect(120, 4080, 12135, 1215));
    makeLabel(frame11, QStringLiteral("Label8_4"), QStringLiteral("定时时长(ms)"),
              twipsRect(960, 480, 1215, 255));
    // The starting 1000 ms lies within the 50 to 60000 that pollInterval() accepts.
    txtTimerSet = makeText(frame11, QStringLiteral("txtTimerSet"), QStringLiteral("1000"),
                           twipsRect(2400, 480, 615, 270), false);
    const QFont commandFont = designFont(QStringLiteral("SimSun"), 14.25, true);
    comDoOnce = makeButton(frame11, QStringLiteral("comDoOnce"), QStringLiteral("单次"),
                           twipsRect(3240, 360, 1680, 600));
    cmdOneM = makeButton(frame11, QStringLiteral("cmdOneM"), QStringLiteral("循环"),
                         twipsRect(5400, 360, 1920, 600));
    cmdStopOnce = makeButton(frame11, QStringLiteral("cmdStopOnce"), QStringLiteral("停止"),
                             twipsRect(7680, 360, 1800, 600));
    // The font is set in one place for all three, so the command buttons cannot drift apart in
    // size or weight.
    for (QPushButton* button : {comDoOnce, cmdOneM, cmdStopOnce}) {
        button->setFont(commandFont);
    }

    auto* frame1 =
        makeFrame(window, QStringLiteral("Frame1"), QStringLiteral("二次开发命令观察窗口"),
                  twipsRect(120, 5280, 12135, 1335));
    makeLabel(frame1, QStringLiteral("Label1"), QStringLiteral("发送命令:"),
              twipsRect(120, 240, 855, 255));
    // Starts empty, and its width ends at 960 + 4575 = 5535, which leaves room for the button at
    // 5760 on the same row.
    txtCommand = makeText(frame1, QStringLiteral("txtCommand"), QString(),
                          twipsRect(960, 240, 4575, 315), false);
    cmdTraffic = makeButton(frame1, QStringLiteral("cmdTraffic"), QStringLiteral("通讯记录…"),
                            twipsRect(5760, 225, 1335, 345));
    cmdTraffic->setToolTip(QStringLiteral("打开通讯记录：线路上的每一帧及其含义、CRC 和应答时间"));
    makeLabel(frame1, QStringLiteral("Label7"), QStringLiteral("接收命令:"),
              twipsRect(120, 600, 855, 255));
    // Made by hand because makeText() builds a single-line QLineEdit; the name, place and
    // accessible name follow the same pattern.
    txtState = named(new QPlainTextEdit(frame1), QStringLiteral("txtState"));
    txtState->setGeometry(twipsRect(960, 600, 10935, 615));
    // A bar that is always there keeps the text width constant, so lines do not wrap anew when a
    // longer text needs scrolling.
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtState->setAccessibleName(QStringLiteral("txtState"));

    // Its top at 6720 is below the window's initial height of 6660, so this frame and its contents
    // are out of sight at that size. They are still built, and txtValue[1] is a valid pointer that
    // can be read and written.
    auto* frame3 = makeFrame(window, QStringLiteral("Frame3"), QStringLiteral("Frame3"),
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

} // namespace console

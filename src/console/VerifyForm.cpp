/*
 * Lays out the sensor check window: settings and line on the left, the current step at the top
 * right, results and verdict under it, the error chart at the bottom. build() makes every widget
 * as a child of the window or of one of its group boxes, so Qt deletes them with it, and keeps the
 * pointers in the form's members. It only creates and places: no signal is connected here. Call it
 * once for a window, as a second call would lay another set over the first and replace the
 * pointers.
 */
#include "console/VerifyForm.h"

#include "console/ErrorChartView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace console {

namespace {

// Looks texts up under the context "console::VerifyForm", which the translation catalogue has to
// use as well. Without a translation the source text is shown.
QString tr(const char* text)
{
    return QCoreApplication::translate("console::VerifyForm", text);
}

// Hands the widget back with its own type, so that it can be created, named and stored in one
// expression.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Starts from the widget's own font, so only size and weight differ from the rest of the window.
QFont sized(const QWidget* widget, qreal points, bool bold)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace

void VerifyForm::build(QWidget* window)
{
    window->setObjectName(QStringLiteral("frmVerify"));
    window->setWindowTitle(tr("传感器校验"));
    // There is no layout to move the children, so the size is fixed. Groups keep 12 pixels between
    // them and to the edges: 12 + 316 + 12 = 340 starts the right side, and 340 + 828 + 12 = 1180
    // ends it.
    window->setFixedSize(1180, 740);

    // The settings: a caption and its field on each row.
    fraSettings = named(new QGroupBox(tr("校验设置"), window), "fraSettings");
    fraSettings->setGeometry(12, 12, 316, 470);
    // The top of the next row, moved on by both helpers below. Ten rows of 36 bring it from 28 to
    // 388, where the start button goes; that ends at 422 of the box's 470, so one more row would
    // still fit.
    int top = 28;
    // The order of the calls is the order on screen, and also the Tab order, which Qt takes from
    // the order of creation. The caption sits 3 lower because it is 22 high beside a field of 28.
    const auto row = [&](const char* name, const QString& caption, const QString& text,
                         const QString& hint) {
        auto* label = new QLabel(caption, fraSettings);
        label->setGeometry(12, top + 3, 120, 22);
        auto* edit = named(new QLineEdit(text, fraSettings), name);
        edit->setGeometry(136, top, 166, 28);
        edit->setAccessibleName(caption);
        edit->setToolTip(hint);
        label->setBuddy(edit);
        top += 36;
        return edit;
    };
    // Shares the running top with row(). The box spans both columns: 12 + 290 ends where the
    // fields do, at 136 + 166 = 302.
    const auto check = [&](const char* name, const QString& caption, bool on) {
        auto* box = named(new QCheckBox(caption, fraSettings), name);
        box->setGeometry(12, top, 290, 28);
        box->setChecked(on);
        top += 36;
        return box;
    };
    txtSerial = row("txtSerial", tr("序列号"), QString(),
                    tr("传感器的序列号：可用条码扫描器扫入，回车即开始校验"));
    txtOperator = row("txtOperator", tr("校验员"), QString(), tr("校验员的姓名，下次仍保留"));
    // The default stands for twelve points, 330 / 30 + 1. The fields take any text, as no
    // validator is set on them here.
    txtPoints = row("txtPoints", tr("参考点(度)"), QStringLiteral("0-330/30"),
                    tr("按顺时针顺序：0-330/30 表示 0、30、…、330；或列出，如 0,45,90,180"));
    chkBothWays = check("chkBothWays", tr("往返（先顺时针，再逆时针转回）"), true);
    txtTolerance = row("txtTolerance", tr("允许误差(±度)"), QStringLiteral("3.0"),
                       tr("每点误差的绝对值不大于此值为合格"));
    txtSamples = row("txtSamples", tr("每点读数"), QStringLiteral("10"),
                     tr("稳定后每点取的读数个数，取其矢量平均"));
    // Goes together with the polling interval: 2000 ms at 100 ms gives about 20 readings, well
    // over the five the hint asks for, while an interval of 500 ms would give only about four.
    txtSettleMs = row("txtSettleMs", tr("稳定时间(ms)"), QStringLiteral("2000"),
                      tr("这段时间内的读数都在稳定范围内（且至少 5 个）即为稳定"));
    txtSettleDeg = row("txtSettleDeg", tr("稳定范围(±度)"), QStringLiteral("0.5"),
                       tr("稳定时间内的读数与其圆平均之差不超过此值"));
    txtInterval = row("txtInterval", tr("轮询间隔(ms)"), QStringLiteral("100"),
                      tr("主窗口未在轮询时，校验按此间隔轮询；主窗口正在轮询时用其读数"));
    chkAuto = check("chkAuto", tr("稳定后自动记录"), false);
    cmdStart = named(new QPushButton(tr("开始校验"), fraSettings), "cmdStart");
    cmdStart->setGeometry(136, top, 166, 34);

    // What the run reads through: the main window's station and line.
    fraLine = named(new QGroupBox(tr("被测传感器"), window), "fraLine");
    fraLine->setGeometry(12, 494, 316, 100);
    lblLine = named(new QLabel(fraLine), "lblLine");
    lblLine->setGeometry(12, 24, 290, 66);
    // The label starts empty and may get a text longer than one line, so it wraps from the top.
    lblLine->setWordWrap(true);
    lblLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The step under way.
    fraStep = named(new QGroupBox(tr("当前步骤"), window), "fraStep");
    fraStep->setGeometry(340, 12, 828, 190);
    lblStep = named(new QLabel(tr("输入序列号后按“开始校验”"), fraStep), "lblStep");
    lblStep->setGeometry(14, 26, 800, 48);
    lblStep->setFont(sized(lblStep, 22, true));
    lblState = named(new QLabel(fraStep), "lblState");
    // The labels on the left end at 14 + 470 = 484, clear of the buttons that start at 500.
    lblState->setGeometry(14, 80, 470, 24);
    lblState->setFont(sized(lblState, 12, false));
    lblProgress = named(new QLabel(fraStep), "lblProgress");
    lblProgress->setGeometry(14, 106, 470, 22);
    lblLive = named(new QLabel(fraStep), "lblLive");
    lblLive->setGeometry(14, 130, 470, 28);
    lblLive->setFont(sized(lblLive, 14, true));
    lblSettled = named(new QLabel(fraStep), "lblSettled");
    lblSettled->setGeometry(14, 158, 470, 24);
    cmdRecord = named(new QPushButton(tr("记录"), fraStep), "cmdRecord");
    cmdRecord->setGeometry(500, 82, 170, 96);
    cmdRecord->setFont(sized(cmdRecord, 18, true));
    cmdRecord->setToolTip(tr("稳定后取读数记录本点（回车或空格键）"));
    cmdSkip = named(new QPushButton(tr("跳过"), fraStep), "cmdSkip");
    // Skip and abort together are as high as the record button: 44 + 8 + 44 = 96.
    cmdSkip->setGeometry(682, 82, 132, 44);
    cmdSkip->setToolTip(tr("本点不测，记为跳过"));
    cmdAbort = named(new QPushButton(tr("中止"), fraStep), "cmdAbort");
    cmdAbort->setGeometry(682, 134, 132, 44);
    cmdAbort->setToolTip(tr("结束本次校验，记录为中止"));

    // The results.
    tblVerify = named(new QTableWidget(0, ColumnCount, window), "tblVerify");
    tblVerify->setGeometry(340, 214, 594, 300);
    // Nine captions, in the order of the column numbers; a column added or moved there has to be
    // added or moved here too.
    tblVerify->setHorizontalHeaderLabels({tr("步骤"), tr("方向"), tr("参考(度)"), tr("均值(度)"),
                                          tr("误差(度)"), tr("σθ(度)"), tr("读数"), tr("结论"),
                                          tr("回差(度)")});
    tblVerify->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblVerify->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click in the table leaves the keyboard focus where it was, so Enter and space still reach
    // the button in use.
    tblVerify->setFocusPolicy(Qt::NoFocus);
    tblVerify->verticalHeader()->setVisible(false);
    tblVerify->verticalHeader()->setDefaultSectionSize(22);
    // The columns share the table's 594 pixels, some 66 each, so no sideways scrolling is needed.
    tblVerify->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblVerify->setAccessibleName(tr("校验结果"));

    plotVerify = named(new ErrorChartView(window), "plotVerify");
    plotVerify->setGeometry(340, 524, 828, 204);
    plotVerify->setAccessibleName(tr("误差曲线"));

    fraResult = named(new QGroupBox(tr("结论"), window), "fraResult");
    fraResult->setGeometry(946, 214, 222, 300);
    // A dash holds the place until there is a verdict.
    lblVerdict = named(new QLabel(QStringLiteral("—"), fraResult), "lblVerdict");
    lblVerdict->setGeometry(10, 24, 202, 70);
    lblVerdict->setAlignment(Qt::AlignCenter);
    lblVerdict->setFont(sized(lblVerdict, 34, true));
    lblMaxError = named(new QLabel(fraResult), "lblMaxError");
    lblMaxError->setGeometry(10, 100, 202, 22);
    lblMaxHysteresis = named(new QLabel(fraResult), "lblMaxHysteresis");
    lblMaxHysteresis->setGeometry(10, 124, 202, 22);
    lblSaved = named(new QLabel(fraResult), "lblSaved");
    // Room for several lines, as the text put here may wrap; the button under it starts at 254,
    // just below 152 + 96 = 248.
    lblSaved->setGeometry(10, 152, 202, 96);
    lblSaved->setWordWrap(true);
    lblSaved->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    cmdNext = named(new QPushButton(tr("下一台"), fraResult), "cmdNext");
    cmdNext->setGeometry(10, 254, 202, 36);
    cmdNext->setToolTip(tr("清除序列号和结果，保留设置，准备校验下一台"));

    // Enter on a button presses it, as the space bar does.
    for (QPushButton* button : {cmdStart, cmdRecord, cmdSkip, cmdAbort, cmdNext}) {
        // Qt turns this on by itself only for buttons inside a QDialog, and the window here may be
        // any QWidget.
        button->setAutoDefault(true);
    }
}

} // namespace console

#include "console/WindowFixture.h"

#include "SimulatedSensor.h"
#include "console/frmScan.h"
#include "console/frmTraffic.h"
#include "support/PlayedMaster.h"
#include "support/SensorRequests.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QTableView>

namespace {

using namespace console;

using namespace std::chrono_literals;

// Generous for the sanitizer build on a loaded machine; every wait ends as
// soon as its condition holds.
constexpr int kWaitMs = 15000;

const QString kRefused = QStringLiteral("只监听模式：不发送");

// The window on COM4 at 9600 baud with the simulated sensor, which may play
// another master on the same line as well, and the line monitor open.
class ListenOnlyWindow : public WindowTest
{
protected:
    void start(std::optional<sim::MasterSettings> master = {})
    {
        sim::SensorOptions options;
        options.direction = 1800;
        options.master = std::move(master);
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        click("cmdTraffic");
        monitor = window->findChild<frmTraffic*>(QStringLiteral("frmTraffic"));
        ASSERT_NE(monitor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor));
        listen = monitor->findChild<QCheckBox*>(QStringLiteral("chkListen"));
        ASSERT_NE(listen, nullptr);
    }

    void TearDown() override
    {
        if (window) {
            click("cmdStopOnce");
        }
        sensor.reset();
    }

    void clickListen() { QTest::mouseClick(listen, Qt::LeftButton); }

    // The monitor's rows, as the operator reads them.
    std::vector<QStringList> rows() const
    {
        monitor->syncNow();
        const QAbstractItemModel* model =
            monitor->findChild<QTableView*>(QStringLiteral("lstFrames"))->model();
        std::vector<QStringList> out;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c) {
                row << model->index(r, c).data().toString();
            }
            out.push_back(row);
        }
        return out;
    }

    // The rows after the one that says listening began.
    std::vector<QStringList> heardRows() const
    {
        std::vector<QStringList> all = rows();
        const auto begun = std::find_if(all.begin(), all.end(), [](const QStringList& row) {
            return row[1] == "事件" && row[3].startsWith("开始只监听");
        });
        EXPECT_NE(begun, all.end());
        return begun == all.end() ? std::vector<QStringList>{}
                                  : std::vector<QStringList>(begun + 1, all.end());
    }

    std::size_t masterRequests() const
    {
        const auto played = playedFrames(sensor->log());
        return static_cast<std::size_t>(
            std::count_if(played.begin(), played.end(), [](const auto& f) { return f.request; }));
    }

    // Bytes from the tool reach the sensor in order with the master's: once
    // the master has put two more requests on the line, whatever the tool
    // wrote before is in the sensor's log.
    void waitForTwoMoreExchanges()
    {
        const std::size_t now = masterRequests();
        ASSERT_TRUE(QTest::qWaitFor([&] { return masterRequests() >= now + 2; }, kWaitMs));
    }

    // Nothing the tool wrote reached the sensor: it logs every byte it hears.
    ::testing::AssertionResult sensorHeardNothing() const
    {
        for (const sim::Exchange& entry : sensor->log()) {
            if (entry.kind == sim::Exchange::Kind::Request ||
                entry.kind == sim::Exchange::Kind::Ignored) {
                return ::testing::AssertionFailure()
                       << "the sensor heard " << rtu::requestText(entry.bytes) << entry.note;
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    frmTraffic* monitor = nullptr;
    QCheckBox* listen = nullptr;
};

// Another master reading two registers at 100 ms, with every fault the
// simulator plays: each of its requests and the sensor's replies is a row of
// the monitor, in order, on its side with its meaning; the unanswered
// request is marked 无应答, the bad CRC and the exception shown; both sides
// are counted; the value boxes show what the master read; and the sensor
// heard nothing from the tool.
TEST_F(ListenOnlyWindow, HearsEveryFrameOfBothSidesInOrderAndSendsNothing)
{
    start(sim::MasterSettings{.every = 100ms,
                              .count = 2,
                              .faults = {{sim::MasterFault::NoReply, 4},
                                         {sim::MasterFault::ReplyCrc, 5},
                                         {sim::MasterFault::Exception, 7}}});
    clickListen();
    ASSERT_TRUE(listen->isChecked());
    // The window's own receive handling rests: what is heard is no reply to it.
    const QString events = text("lblErrCounter");
    control<QLineEdit>("txtValue_0")->clear();
    control<QLineEdit>("txtValue_1")->clear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto heard = heardRows();
            return std::count_if(heard.begin(), heard.end(),
                                 [](const QStringList& row) { return row[1] == "请求"; }) >= 24;
        },
        kWaitMs));

    // Read at one moment: the rows, the boxes and the counters follow the
    // same frames.
    const std::vector<QStringList> heard = heardRows();
    const QString value0 = text("txtValue_0");
    const QString value1 = text("txtValue_1");
    const QString counters = monitor->findChild<QLabel*>(QStringLiteral("lblCounters"))->text();
    const std::vector<PlayedFrame> played = playedFrames(sensor->log());

    std::vector<std::vector<std::uint8_t>> heardBytes;
    for (const QStringList& row : heard) {
        heardBytes.push_back(bytes(row[2].toStdString()));
    }
    const auto placed = placeAmong(heardBytes, played);
    ASSERT_TRUE(placed) << "the rows are not what went over the line:\n"
                        << [&] {
                               std::string shown;
                               for (const QStringList& row : heard) {
                                   shown += row.join(u" | ").toStdString() + "\n";
                               }
                               shown += "played:\n";
                               for (const PlayedFrame& frame : played) {
                                   shown += rtu::requestText(frame.bytes) + frame.fault + "\n";
                               }
                               return shown;
                           }();
    int requests = 0, unanswered = 0, badCrc = 0, exceptions = 0;
    QString lastGood;
    for (std::size_t i = placed->skipped; i < heard.size(); ++i) {
        const QStringList& row = heard[i];
        const PlayedFrame& frame = played[placed->first + i - placed->skipped];
        SCOPED_TRACE(row.join(u" | ").toStdString());
        if (frame.request) {
            ++requests;
            EXPECT_EQ(row[1], "请求");
            EXPECT_TRUE(row[3].startsWith("请求：读保持寄存器 (03)，站 1，起始 0x0000，数量 2"));
            EXPECT_EQ(row[4], "正确");
            // The last request may still wait for what follows it.
            if (i + 1 < heard.size()) {
                EXPECT_EQ(row[5], frame.fault == "no-reply" ? "无应答" : "");
                unanswered += frame.fault == "no-reply" ? 1 : 0;
            }
            continue;
        }
        EXPECT_EQ(row[1], "应答");
        bool isNumber = false;
        const double replyMs = row[5].toDouble(&isNumber);
        EXPECT_TRUE(isNumber && replyMs > 0 && replyMs < 100) << "paired with its request";
        if (frame.fault == "reply-crc") {
            ++badCrc;
            EXPECT_TRUE(row[4].startsWith("错误（应为 "));
        } else if (frame.fault == "exception") {
            ++exceptions;
            EXPECT_EQ(row[3], "异常应答：从站设备故障 (04)，站 1，读保持寄存器 (03)");
            EXPECT_EQ(row[4], "正确");
        } else {
            EXPECT_TRUE(row[3].startsWith(
                "应答：读保持寄存器 (03)，站 1，2 个寄存器：0x0000 = 1800（风向 180.0°），"));
            EXPECT_EQ(row[4], "正确");
            const auto& b = frame.bytes;
            lastGood = QString::number(b[5] << 8 | b[6]);
        }
    }
    EXPECT_GT(unanswered, 0);
    EXPECT_GT(badCrc, 0);
    EXPECT_GT(exceptions, 0);

    EXPECT_EQ(text("lblErrCounter"), events);
    EXPECT_TRUE(window->readingsLog().empty())
        << "the other master's readings are not the window's";
    // The last good reply the other master got is in the value boxes.
    EXPECT_EQ(value0, "180.0");
    EXPECT_EQ(value1, lastGood == "65535" ? "0" : lastGood);
    // Both sides are counted: the tool sent nothing, so every request is the
    // other master's.
    const long heardRequests = std::count_if(
        heard.begin(), heard.end(), [](const QStringList& row) { return row[1] == "请求"; });
    EXPECT_TRUE(counters.startsWith(QStringLiteral("请求 %1 ").arg(heardRequests)))
        << counters.toStdString();
    EXPECT_TRUE(counters.contains(QStringLiteral("\n监听：帧 %1，").arg(heard.size())))
        << counters.toStdString();
    EXPECT_TRUE(counters.contains("站 1，功能码 03")) << counters.toStdString();

    waitForTwoMoreExchanges();
    EXPECT_TRUE(sensorHeardNothing());
}

// While listening nothing goes out, whoever asks: each of the window's
// commands, "发送帧…" and the search are refused with one message each and
// change nothing; turned off, the line is the window's again.
TEST_F(ListenOnlyWindow, EveryCommandIsRefusedWhileListeningAndTheLineComesBackAfter)
{
    start(sim::MasterSettings{.every = 100ms});
    const QString counted = text("lblCounter");
    clickListen();
    ASSERT_TRUE(listen->isChecked());

    // The port picked again goes on listening, the window's receive handling
    // still at rest.
    const QString events = text("lblErrCounter");
    const QString shown = text("txtState");
    pick("Combo1", 3);
    ASSERT_TRUE(window->comm().PortOpen());
    const std::size_t heardBefore = heardRows().size();
    waitForTwoMoreExchanges();
    EXPECT_GE(heardRows().size(), heardBefore + 3);
    EXPECT_EQ(text("lblErrCounter"), events);
    EXPECT_EQ(text("txtState"), shown);

    for (const char* button :
         {"comDoOnce", "cmdOneM", "cmdREAD_4", "cmdSet_4", "cmdReadAdd", "cmdChangeID"}) {
        const std::size_t before = boxes.size();
        click(button);
        ASSERT_EQ(boxes.size(), before + 1) << button;
        EXPECT_EQ(boxes.back().text, kRefused) << button;
    }
    EXPECT_EQ(text("lblCounter"), counted) << "\"循环\" did nothing";
    EXPECT_FALSE(window->findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
    EXPECT_EQ(text("txtCommand"), "") << "no request shown as sent";

    QTest::mouseClick(monitor->findChild<QPushButton*>(QStringLiteral("cmdSendFrame")),
                      Qt::LeftButton);
    auto* dialog = monitor->findChild<QDialog*>(QStringLiteral("frmSendFrame"));
    ASSERT_NE(dialog, nullptr);
    auto* hex = dialog->findChild<QLineEdit*>(QStringLiteral("txtFrameHex"));
    QTest::keyClicks(hex, "01 03 00 00 00 01");
    std::size_t before = boxes.size();
    QTest::keyClick(hex, Qt::Key_Return);
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, kRefused);
    dialog->close();

    click("cmdScan");
    auto* search = window->findChild<frmScan*>(QStringLiteral("frmScan"));
    ASSERT_NE(search, nullptr);
    before = boxes.size();
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(boxes.back().text, kRefused);
    EXPECT_FALSE(search->scanning());
    EXPECT_FALSE(window->comm().lineReleased());
    search->close();

    waitForTwoMoreExchanges();
    EXPECT_TRUE(sensorHeardNothing());
    for (const QStringList& row : rows()) {
        EXPECT_NE(row[1], "发送") << row.join(u" | ").toStdString();
    }

    clickListen();
    ASSERT_FALSE(listen->isChecked());
    const auto all = rows();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const QStringList& row) {
        return row[1] == "事件" && row[3] == "停止只监听：线路交还主窗口";
    }));
    before = boxes.size();
    control<QLineEdit>("txtValue_0")->setText("0");
    click("comDoOnce");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !requestsActedOn(*sensor).empty(); }, kWaitMs))
        << "the window's query went out";
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, kWaitMs));
    EXPECT_EQ(boxes.size(), before);
}

// It is there to be turned on when the window does not poll and the line is
// the window's own, on a port that is open; otherwise it is not, and says
// why.
TEST_F(ListenOnlyWindow, CanBeTurnedOnOnlyWhenTheLineIsTheWindowsAndQuiet)
{
    start();
    EXPECT_TRUE(listen->isEnabled());
    type("txtTimerSet", "100");
    click("cmdOneM");
    EXPECT_FALSE(listen->isEnabled()) << "not while polling";
    EXPECT_TRUE(listen->toolTip().contains("先按“停止”")) << listen->toolTip().toStdString();
    click("cmdStopOnce");
    EXPECT_TRUE(listen->isEnabled());

    click("cmdScan");
    auto* search = window->findChild<frmScan*>(QStringLiteral("frmScan"));
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("cmdStart")), Qt::LeftButton);
    ASSERT_TRUE(search->scanning());
    EXPECT_FALSE(listen->isEnabled()) << "not while the search has the line";
    EXPECT_TRUE(listen->toolTip().contains("线路正由“搜索设备”使用"));
    search->close();
    EXPECT_TRUE(listen->isEnabled());

    // A port that did not open: nothing to listen to.
    pick("Combo1", 8); // COM9: nothing there
    ASSERT_FALSE(window->comm().PortOpen());
    const std::size_t before = boxes.size();
    clickListen();
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_TRUE(boxes.back().text.startsWith("串口未打开，不能监听"))
        << boxes.back().text.toStdString();
    EXPECT_FALSE(listen->isChecked());
    click("comDoOnce");
    EXPECT_NE(boxes.back().text, kRefused) << "still the window's line";
}

} // namespace

// The verification window on the real main window, polling the simulated
// sensor whose vane the test turns, with an error profile the test knows:
// a run recorded by mouse and by keyboard, an aborted one that recorded a
// point by itself, a cable pulled in the middle of a step, and the settings
// it refuses. The procedure itself is proved in tests/verify; here, that the
// window drives it and files what it found.
#include "console/WindowFixture.h"

#include "console/frmVerify.h"

#include "SimulatedSensor.h"
#include "Vane.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>

#include <chrono>
#include <cmath>

namespace {

using console::frmVerify;

constexpr int kWaitMs = 15'000;

const sim::VaneProfile kProfile{.offsetDeg = 0.8,
                                .sineAmplitudeDeg = 0.6,
                                .sineHarmonic = 1,
                                .hysteresisDeg = 0.6,
                                .noiseDeg = 0.05};

std::int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class VerifyWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        sim::SensorOptions options;
        options.rangeCoefficient = 1234;
        options.vane = sim::VaneSettings{.profile = kProfile, .startDeg = 0};
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        poll = window->findChild<QTimer*>(QStringLiteral("Timer2"));
        ASSERT_NE(poll, nullptr);
    }

    void openVerify()
    {
        click("cmdVerify");
        verify = window->findChild<frmVerify*>(QStringLiteral("frmVerify"));
        ASSERT_NE(verify, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(verify));
        verify->setRecordFolder(records());
    }

    QString records() const { return QDir(folder.path()).filePath("records"); }

    template <typename T> T* in(const char* name) const
    {
        T* widget = verify->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Typed as an operator types: ASCII key by key, Chinese as an input
    // method commits it.
    void set(const char* field, const QString& value)
    {
        auto* edit = in<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        for (const QChar c : value) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(edit, &commit);
            }
        }
    }

    // A quick run: three readings a point once they have stayed within the
    // band for 300 ms, polled every 50 ms.
    void quickSettings(const QString& points)
    {
        set("txtOperator", "张工");
        set("txtPoints", points);
        set("txtTolerance", "3.0");
        set("txtSamples", "3");
        set("txtSettleMs", "300");
        set("txtSettleDeg", "0.5");
        set("txtInterval", "50");
    }

    // The serial as a barcode scanner types it, its Enter starting the run.
    void scan(const QString& serial)
    {
        set("txtSerial", serial);
        QTest::keyClick(in<QLineEdit>("txtSerial"), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return verify->running(); }, kWaitMs));
    }

    int rows() const { return in<QTableWidget>("tblVerify")->rowCount(); }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = in<QTableWidget>("tblVerify")->item(row, column);
        return item != nullptr ? item->text() : QString();
    }

    void turnTo(double degrees, sim::VaneTurn turn) { sensor->vane()->turnTo(degrees, turn); }
    static sim::VaneTurn turnOf(verify::Turn turn)
    {
        return turn == verify::Turn::Clockwise ? sim::VaneTurn::Clockwise
                                               : sim::VaneTurn::CounterClockwise;
    }

    QJsonObject savedRecord() const
    {
        const QStringList files = verify->savedFiles();
        EXPECT_EQ(files.size(), 4) << files.join(' ').toStdString();
        QFile json(files.value(0));
        EXPECT_TRUE(json.open(QIODevice::ReadOnly)) << files.value(0).toStdString();
        return QJsonDocument::fromJson(json.readAll()).object();
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    QTimer* poll = nullptr;
    frmVerify* verify = nullptr;
};

// The operator sets the vane at each point and records, by mouse, Enter and
// the space bar; the window polls at its own interval while the operator
// polls not, and stops when the run ends. The table, the verdict and the
// record hold the profile's errors.
TEST_F(VerifyWindow, ARunRecordedByMouseAndKeyboardIsFiled)
{
    openVerify();
    quickSettings("0,180");
    EXPECT_FALSE(poll->isActive());
    scan("WX 7140D/0099\r");
    EXPECT_TRUE(poll->isActive()) << "polling of its own";
    EXPECT_EQ(poll->interval(), 50);
    EXPECT_EQ(in<QLabel>("lblStep")->text(), "请将风向标转到 0.0°（顺时针）");

    const std::vector<std::function<void()>> presses = {
        [&] { QTest::mouseClick(in<QPushButton>("cmdRecord"), Qt::LeftButton); },
        [&] { QTest::keyClick(verify->focusWidget(), Qt::Key_Return); },
        [&] { QTest::keyClick(verify->focusWidget(), Qt::Key_Space); },
        [&] { QTest::keyClick(verify, Qt::Key_Enter); },
    };
    for (std::size_t i = 0; i < presses.size(); ++i) {
        const verify::Step step = *verify->run()->currentStep();
        turnTo(step.referenceDeg(), turnOf(step.turn));
        presses[i]();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == static_cast<int>(i) + 1; }, kWaitMs))
            << "step " << i + 1 << ": " << in<QLabel>("lblState")->text().toStdString();
    }
    ASSERT_FALSE(verify->running());
    EXPECT_FALSE(poll->isActive()) << "the polling it started is stopped";

    const char* turns[] = {"顺", "顺", "逆", "逆"};
    const double references[] = {0, 180, 180, 0};
    for (int row = 0; row < 4; ++row) {
        const sim::VaneTurn turn =
            row < 2 ? sim::VaneTurn::Clockwise : sim::VaneTurn::CounterClockwise;
        EXPECT_EQ(cell(row, console::VerifyForm::ColTurn), turns[row]);
        EXPECT_EQ(cell(row, console::VerifyForm::ColReference),
                  QString::number(references[row], 'f', 1));
        EXPECT_NEAR(cell(row, console::VerifyForm::ColError).toDouble(),
                    sim::vaneError(kProfile, references[row], turn), 0.1)
            << "row " << row;
        EXPECT_EQ(cell(row, console::VerifyForm::ColVerdict), "合格");
    }
    EXPECT_NEAR(cell(2, console::VerifyForm::ColHysteresis).toDouble(), kProfile.hysteresisDeg,
                0.1);
    EXPECT_NEAR(cell(3, console::VerifyForm::ColHysteresis).toDouble(), kProfile.hysteresisDeg,
                0.1);
    EXPECT_EQ(cell(0, console::VerifyForm::ColHysteresis), "");
    EXPECT_EQ(in<QLabel>("lblVerdict")->text(), "合格");

    const QJsonObject root = savedRecord();
    EXPECT_EQ(root["verdict"].toString(), "合格");
    EXPECT_EQ(root["serial"].toString(), "WX 7140D/0099") << "the scanner's CR taken off";
    EXPECT_EQ(root["operator"].toString(), "张工");
    EXPECT_EQ(root["tool"]["program"].toString(), "wx7140d-bench");
    EXPECT_EQ(root["line"]["port"].toString(), "COM4");
    EXPECT_EQ(root["line"]["station"].toInt(), 1);
    EXPECT_EQ(root["range_coefficient"].toInt(), 1234);
    EXPECT_EQ(root["steps"].toArray().size(), 4);
    for (const QString& file : verify->savedFiles()) {
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString();
    }

    // The next sensor: the serial and the results go, the settings stay,
    // and the cursor waits in the serial box for the scanner.
    QTest::mouseClick(in<QPushButton>("cmdNext"), Qt::LeftButton);
    EXPECT_EQ(in<QLineEdit>("txtSerial")->text(), "");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(in<QLabel>("lblVerdict")->text(), "—");
    EXPECT_EQ(in<QLineEdit>("txtPoints")->text(), "0,180");
    EXPECT_EQ(verify->focusWidget(), in<QLineEdit>("txtSerial"));

    // The operator and the settings are there again after a restart.
    window.reset();
    openWindow();
    openVerify();
    EXPECT_EQ(in<QLineEdit>("txtOperator")->text(), "张工");
    EXPECT_EQ(in<QLineEdit>("txtSamples")->text(), "3");
}

// A run aborted after its first point, which recorded itself once the vane
// had been turned onto it and settled, is filed as "中止"; the polling the
// operator started goes on.
TEST_F(VerifyWindow, AnAbortedRunIsRecordedAsAbortedAndTheOperatorsPollingGoesOn)
{
    turnTo(8, sim::VaneTurn::Clockwise);
    type("txtTimerSet", "100");
    click("cmdOneM");
    ASSERT_TRUE(poll->isActive());
    openVerify();
    quickSettings("0,90");
    set("txtSettleMs", "600"); // six of the operator's polls
    in<QCheckBox>("chkAuto")->setChecked(true);
    scan("SN-ABORT");
    // Turned onto the point once the step has seen where the vane stood.
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->run()->live().latest.has_value(); }, kWaitMs));
    turnTo(0, sim::VaneTurn::CounterClockwise);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, kWaitMs)) << "recorded by itself";
    EXPECT_NEAR(cell(0, console::VerifyForm::ColError).toDouble(),
                sim::vaneError(kProfile, 0, sim::VaneTurn::CounterClockwise), 0.1);
    QTest::mouseClick(in<QPushButton>("cmdAbort"), Qt::LeftButton);
    ASSERT_FALSE(verify->running());
    EXPECT_EQ(in<QLabel>("lblVerdict")->text(), "中止");
    EXPECT_EQ(in<QLabel>("lblStep")->text(), "校验已中止");
    EXPECT_TRUE(poll->isActive()) << "the operator's polling is left alone";
    EXPECT_EQ(poll->interval(), 100);

    const QJsonObject root = savedRecord();
    EXPECT_EQ(root["verdict"].toString(), "中止");
    EXPECT_EQ(root["steps"].toArray().size(), 1);
    EXPECT_TRUE(root["settings"]["auto_record"].toBool());
}

// The cable is pulled while a step takes its readings, the vane 2° off the
// point; it is turned onto the point while the line is away. The step waits,
// and once the window has the line back it settles and takes all its
// readings anew: the error is the profile's, with nothing of the 2° in it.
TEST_F(VerifyWindow, APulledCableMidStepIsWaitedOutAndNothingBeforeItIsUsed)
{
    openVerify();
    quickSettings("90");
    set("txtSamples", "20");
    set("txtSettleMs", "600");
    in<QCheckBox>("chkBothWays")->setChecked(false);
    turnTo(92, sim::VaneTurn::Clockwise);
    scan("SN-CABLE");
    QTest::mouseClick(in<QPushButton>("cmdRecord"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->run()->live().taken >= 2; }, kWaitMs));
    sensor->dropLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return verify->run()->lineDown(); }, kWaitMs));
    EXPECT_EQ(in<QLabel>("lblState")->text(), "线路中断，等待恢复…");
    turnTo(90, sim::VaneTurn::Clockwise);
    sensor->restoreLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !verify->run()->lineDown(); }, kWaitMs));
    const std::int64_t backAt = steadyMs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 1; }, kWaitMs))
        << in<QLabel>("lblState")->text().toStdString();

    const verify::StepResult& step = verify->run()->results().front();
    ASSERT_EQ(step.readings.size(), 20U);
    for (const readings::Reading& reading : step.readings) {
        EXPECT_GE(reading.monoMs, backAt + 400) << "settled again after the line came back";
    }
    EXPECT_NEAR(*step.error, sim::vaneError(kProfile, 90, sim::VaneTurn::Clockwise), 0.1);
    EXPECT_EQ(savedRecord()["verdict"].toString(), "合格");
    EXPECT_FALSE(poll->isActive());
}

// Settings a run cannot go with are refused with the field's message, the
// cursor put in that field, and nothing starts.
TEST_F(VerifyWindow, SettingsThatCannotBeAreRefused)
{
    openVerify();
    const struct
    {
        const char* field;
        const char* value;
        const char* says;
    } cases[] = {
        {"txtSerial", " \t", "序列号"},
        {"txtPoints", "0,90,45", "45 不应排在 90 之后"},
        {"txtPoints", "", "请输入参考点"},
        {"txtTolerance", "三", "允许误差须为数字"},
        {"txtTolerance", "50", "允许误差须在 0.1 至 30 度之间"},
        {"txtSamples", "2.5", "每点读数须为整数"},
        {"txtSamples", "0", "每点读数须在 1 至 1000 个之间"},
        {"txtSettleMs", "50", "稳定时间须在 100 至 60000 ms 之间"},
        {"txtSettleMs", "200", "每 50 ms 一个读数时，稳定时间 200 ms 太短"},
        {"txtSettleDeg", "0", "稳定范围须在 ±0.1 至 ±10 度之间"},
        {"txtInterval", "20", "轮询间隔须为 50 至 60000"},
    };
    for (const auto& c : cases) {
        quickSettings("0,90");
        set("txtSerial", "SN-1");
        set(c.field, QString::fromUtf8(c.value));
        boxes.clear();
        QTest::mouseClick(in<QPushButton>("cmdStart"), Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1U) << c.field << " " << c.value;
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.says)))
            << c.field << ": " << boxes[0].text.toStdString();
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(verify->focusWidget(), in<QLineEdit>(c.field)) << c.field;
        EXPECT_FALSE(verify->running()) << c.field;
    }
    EXPECT_FALSE(poll->isActive());
    EXPECT_TRUE(sensor->log().empty()) << "nothing went to the line";
}

// While the line is only listened to, nothing may be sent: a run would
// wait for readings that never come. It does not start, and says why, and
// nothing goes to the line.
TEST_F(VerifyWindow, NoRunWhileTheLineIsOnlyListenedTo)
{
    click("cmdTraffic");
    auto* listen = window->findChild<QCheckBox*>(QStringLiteral("chkListen"));
    ASSERT_NE(listen, nullptr);
    QTest::mouseClick(listen, Qt::LeftButton);
    ASSERT_TRUE(listen->isChecked());
    openVerify();
    quickSettings("0,90");
    set("txtSerial", "SN-1");
    boxes.clear();
    QTest::mouseClick(in<QPushButton>("cmdStart"), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].text.contains("只监听模式：不发送")) << boxes[0].text.toStdString();
    EXPECT_FALSE(verify->running());
    EXPECT_FALSE(poll->isActive());
    EXPECT_TRUE(sensor->log().empty()) << "nothing went to the line";
}

// Without a port to read through, the run does not start, and says why.
TEST_F(WindowTest, AVerificationNeedsTheMainWindowsPort)
{
    openWindow();
    click("cmdVerify");
    auto* verify = window->findChild<frmVerify*>(QStringLiteral("frmVerify"));
    ASSERT_NE(verify, nullptr);
    auto* serial = verify->findChild<QLineEdit*>(QStringLiteral("txtSerial"));
    QTest::keyClicks(serial, "SN-1");
    QTest::keyClick(serial, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kWaitMs));
    EXPECT_TRUE(boxes.back().text.contains("串口未打开")) << boxes.back().text.toStdString();
    EXPECT_FALSE(verify->running());
}

} // namespace

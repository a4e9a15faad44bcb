#include "console/WindowFixture.h"

#include "console/WindDial.h"
#include "console/frmWind.h"
#include "support/ReadOnlyFolder.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include "SimulatedSensor.h"

#include <QComboBox>
#include <QTableWidget>

#include <chrono>

namespace {

// The real window polling the simulated sensor, held at one direction, on
// COM4 of the program folder; the wind window opened from its button.
class WindWindow : public WindowTest
{
protected:
    void startSensor(std::uint16_t tenths)
    {
        sim::SensorOptions options;
        options.direction = tenths;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    frmWind* openWind()
    {
        click("cmdWind");
        auto* wind = window->findChild<frmWind*>(QStringLiteral("frmWind"));
        EXPECT_NE(wind, nullptr);
        if (wind != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(wind));
            wind->setFileChooser([this](const QString&, const QString&) { return savePath; });
        }
        return wind;
    }

    void poll()
    {
        type("txtTimerSet", "50");
        click("cmdOneM");
    }

    // Stops polling and waits until the last request's reply is in.
    void stopPolling()
    {
        click("cmdStopOnce");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return text("lblErrCounter") == text("lblCounter"); }, 3000));
    }

    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    QString savePath;
};

TEST_F(WindWindow, DialStatisticsAndAMarkShowTheSensorsDirection)
{
    startSensor(3595);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    poll();
    ASSERT_TRUE(waitFor([&] { return wind->chosenSpan().directions().count() >= 20; }));

    auto* dial = control<WindDial>("dialWind");
    ASSERT_TRUE(dial->needle());
    EXPECT_DOUBLE_EQ(*dial->needle(), 359.5);
    EXPECT_FALSE(dial->outOfRange());
    ASSERT_TRUE(dial->arc());
    EXPECT_DOUBLE_EQ(dial->arc()->from, 359.5);
    EXPECT_EQ(text("lblLatest"), "359.5°");
    EXPECT_EQ(text("lblMean"), "359.5°");
    EXPECT_EQ(text("lblSigma"), "0.0°");
    EXPECT_TRUE(text("lblArc").contains("359.5° – 359.5°")) << text("lblArc").toStdString();
    EXPECT_EQ(text("lblOutOfRange"), "0");

    // The vane set to 1 degree and the sensor reading 359.5: -1.5, not 358.5.
    type("txtRefAngle", "1");
    click("cmdMark");
    type("txtRefAngle", "359");
    QTest::keyClick(control<QLineEdit>("txtRefAngle"), Qt::Key_Return);
    auto* table = control<QTableWidget>("tblMarks");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), "1.0°");
    EXPECT_EQ(table->item(0, 2)->text(), "359.5°");
    EXPECT_EQ(table->item(0, 3)->text(), "-1.5°");
    EXPECT_EQ(table->item(1, 3)->text(), "+0.5°");
    EXPECT_EQ(text("lblMaxError"), "最大绝对误差：1.5°");
    EXPECT_TRUE(boxes.empty());
    stopPolling();
    // Drawn at most every kRefreshMs, the last reading too.
    EXPECT_TRUE(waitFor([&] {
        return text("lblSpanCount").toULongLong() == wind->chosenSpan().directions().count();
    }));

    // The readings of the span read back row for row.
    savePath = QDir(folder.path()).filePath("readings.csv");
    click("cmdSaveReadings");
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const auto rows = util::parseCsv(std::string_view(bytes.constData(), bytes.size()));
    const auto& span = wind->chosenSpan();
    const auto& log = window->readingsLog();
    ASSERT_EQ(rows.size(), span.endSeq() - span.firstSeq() + 1);
    EXPECT_EQ(span.endSeq(), log.endSeq());
    for (std::uint64_t seq = span.firstSeq(); seq < span.endSeq(); ++seq) {
        const readings::Reading r = log.at(seq);
        EXPECT_EQ(
            rows[seq - span.firstSeq() + 1],
            (std::vector<std::string>{util::isoTime(r.wallMs), "1", "3595", "359.5", "正常", ""}))
            << seq;
    }

    savePath = QDir(folder.path()).filePath("marks.csv");
    click("cmdSaveMarks");
    QFile marks(savePath);
    ASSERT_TRUE(marks.open(QIODevice::ReadOnly));
    const QByteArray markBytes = marks.readAll();
    const auto markRows = util::parseCsv(std::string_view(markBytes.constData(), markBytes.size()));
    ASSERT_EQ(markRows.size(), 3U);
    EXPECT_EQ(markRows[1][1], "1.0");
    EXPECT_EQ(markRows[1][2], "359.5");
    EXPECT_EQ(markRows[1][3], "-1.5");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindWindow, HistoryIsThereWhenFirstOpenedAndFollowedOnlyWhileOpen)
{
    startSensor(900);
    // Half an hour ago the vane pointed south: in the hour, not in the minute.
    auto& log = window->readingsLog();
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    for (int i = 0; i < 100; ++i) {
        readings::Reading r;
        r.monoMs = now - 1'800'000 + i * 50;
        r.wallMs = r.monoMs;
        r.station = 1;
        r.raw = 1800;
        log.append(r);
    }
    EXPECT_EQ(window->findChild<frmWind*>(), nullptr) << "built when first opened";
    poll();
    ASSERT_TRUE(waitFor([&] { return log.size() >= 120; }));

    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->span(2).directions().count(), log.size()) << "the hour holds them all";
    EXPECT_GE(wind->span(0).directions().count(), 20U);
    EXPECT_LT(wind->span(0).directions().count(), log.size() - 100 + 5);
    EXPECT_EQ(text("lblMean"), "90.0°");

    // The span selector by keyboard: the hour mixes east and south.
    auto* spans = control<QComboBox>("cboSpan");
    spans->setFocus();
    QTest::keyClick(spans, Qt::Key_Down);
    QTest::keyClick(spans, Qt::Key_Down);
    ASSERT_EQ(spans->currentIndex(), 2);
    EXPECT_NE(text("lblMean"), "90.0°");
    EXPECT_TRUE(text("lblArc").contains("90.0° – 180.0°")) << text("lblArc").toStdString();

    wind->close();
    const auto followed = wind->span(2).endSeq();
    const auto before = log.endSeq();
    ASSERT_TRUE(waitFor([&] { return log.endSeq() >= before + 5; })) << "still recorded";
    EXPECT_EQ(wind->span(2).endSeq(), followed) << "closed, the window follows nothing";

    click("cmdWind");
    EXPECT_EQ(wind->span(2).endSeq(), log.endSeq()) << "caught up when opened again";
    EXPECT_EQ(window->findChildren<frmWind*>().size(), 1);
    stopPolling();
}

TEST_F(WindWindow, AFailedSaveSaysSoAndWhy)
{
    startSensor(100);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    ReadOnlyFolder readOnly(QStringLiteral("old.csv"), "old");
    if (!readOnly.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    savePath = QDir(readOnly.path()).filePath("old.csv");
    click("cmdSaveMarks");
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].text.startsWith("标记未保存：" + savePath)) << boxes[0].text.toStdString();
    EXPECT_GT(boxes[0].text.size(), ("标记未保存：" + savePath).size() + 2) << "and why";
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    QFile old(savePath);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");

    // A mark with nothing read in the last two seconds, and a reference that
    // is not an angle, are refused with a message.
    boxes.clear();
    click("cmdMark");
    type("txtRefAngle", "abc");
    click("cmdMark");
    type("txtRefAngle", "361");
    click("cmdMark");
    ASSERT_EQ(boxes.size(), 3U);
    EXPECT_TRUE(boxes[0].text.contains("最近 2 秒"));
    EXPECT_TRUE(boxes[1].text.contains("参考角度"));
    EXPECT_TRUE(boxes[2].text.contains("参考角度"));
    EXPECT_EQ(control<QTableWidget>("tblMarks")->rowCount(), 0);
}

} // namespace

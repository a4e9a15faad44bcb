/*
 * Runs a search over stations and baud rates from the window's dialog against a simulated sensor,
 * then follows the found device back into the window. The fixture starts the sensor and opens the
 * window and the dialog; the test checks the result list, the requests the sensor acted on, and
 * the rate the port uses. The settings file is read before and after the save button, to separate
 * the rate in use from the saved one.
 */
#include "console/WindowFixture.h"

#include "SimulatedSensor.h"
#include "console/frmScan.h"
#include "support/SensorRequests.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTableWidget>

namespace {

using namespace console;

// Text of the request that reads one register from address 0 with function 3, in the form
// requestsActedOn returns.
std::string scanFrame(int station)
{
    const auto frame = rtu::queryFrame(static_cast<std::uint8_t>(station), 3, 0, 1);
    return rtu::requestText({frame.begin(), frame.end()});
}

// The window at 9600 baud, and a sensor of another address at another rate on
// its line: the search over every rate finds it, and picking it sets the
// window to its address and its rate for this run.
class AllRatesScan : public WindowTest
{
protected:
    void SetUp() override
    {
        // The sensor must be on COM4 before the window opens, because the window opens that port
        // at start. The direction is in tenths of a degree: 1800 is shown as 180.0.
        sim::SensorOptions options;
        options.address = 17;
        options.lineRate = 19200;
        options.direction = 1800;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        click("cmdScan");
        dialog = window->findChild<frmScan*>(QStringLiteral("frmScan"));
        ASSERT_NE(dialog, nullptr);
    }

    template <typename T> T* in(const char* name) const
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    void fill(const char* name, const QString& value)
    {
        auto* edit = in<QLineEdit>(name);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, value);
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    frmScan* dialog = nullptr;
};

TEST_F(AllRatesScan, FindsTheSensorAtItsRateAndAddressAndNothingElse)
{
    fill("txtFrom", "16");
    fill("txtTo", "18");
    fill("txtTimeout", "50");
    QTest::mouseClick(in<QCheckBox>("chkAllRates"), Qt::LeftButton);
    QTest::mouseClick(in<QPushButton>("cmdStart"), Qt::LeftButton);
    ASSERT_TRUE(dialog->scanning());
    // Stations 16, 17 and 18 at four rates make 3 × 4 = 12 requests, and the bar must end at 12
    // although only one is answered.
    EXPECT_EQ(in<QProgressBar>("prgScan")->maximum(), 12) << "three stations at four rates";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 20000));

    auto* list = in<QTableWidget>("lstFound");
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text(), "17");
    EXPECT_EQ(list->item(0, 1)->text(), "180.0");
    EXPECT_EQ(list->item(0, 3)->text(), "19200");
    EXPECT_EQ(in<QProgressBar>("prgScan")->value(), 12);
    EXPECT_EQ(in<QLabel>("lblAsking")->text(),
              "搜索完成：4 种波特率共询问 12 / 12 次，找到 1 台设备");
    EXPECT_EQ(requestsActedOn(*sensor), std::vector<std::string>{scanFrame(17)})
        << "understood once, at its own rate";
    EXPECT_TRUE(boxes.empty());

    // Picked, it is the window's station and rate for this run; saving keeps
    // the rate.
    const QRect cell = list->visualItemRect(list->item(0, 0));
    // Item views take mouse events on their viewport, and visualItemRect gives the cell in the
    // viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(text("txtStationID"), "17");
    EXPECT_EQ(control<QComboBox>("Combo2")->currentText(), "19200");
    dialog->close();
    EXPECT_EQ(window->comm().baudRate(), 19200);
    // Drops the search's own request, which has the same bytes, so the single entry expected below
    // can only be the one "comDoOnce" sends.
    sensor->clearLog();
    click("comDoOnce");
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, 5000));
    EXPECT_EQ(requestsActedOn(*sensor), std::vector<std::string>{scanFrame(17)});
    EXPECT_EQ(commSet(), "4,9600\r\n") << "for this run only";
    click("cmdCom");
    EXPECT_EQ(commSet(), "4,19200\r\n");
}

} // namespace

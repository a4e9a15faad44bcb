/*
 * Runs the traffic monitor window end to end against a simulated sensor and compares its table,
 * counters, clipboard text, saved CSV and message boxes with what went over the line. Traffic
 * comes either from real requests that the sensor answers, or from exchange(), which emits the
 * port's signals without involving the sensor. Each test calls startSensor() before openMonitor(),
 * because the monitor is a child of the main window and the helpers read through the pointers that
 * these two set. Rows can reach the table later than the record, so tests wait for a row count or
 * call syncNow() before they read cells.
 */
#include "console/WindowFixture.h"

#include "SimulatedSensor.h"
#include "console/MessageTexts.h"
#include "console/TrafficDelegate.h"
#include "console/TrafficFeed.h"
#include "console/TrafficModel.h"
#include "console/frmTraffic.h"
#include "support/FullFolder.h"
#include "util/Csv.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace {

using namespace console;

using namespace std::chrono_literals;

// The window and the simulated sensor on COM4 at 9600 baud, with the line
// monitor opened by its button.
class TrafficMonitor : public WindowTest
{
protected:
    void startSensor(sim::SensorOptions options = {})
    {
        // The sensor and the settings file have to be there before the window opens, since the
        // check below expects the port to be open as soon as openWindow() returns.
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    void openMonitor()
    {
        click("cmdTraffic");
        monitor = window->findChild<frmTraffic*>(QStringLiteral("frmTraffic"));
        ASSERT_NE(monitor, nullptr);
        // Column widths, scroll range and mouse clicks depend on a laid-out window, so nothing
        // goes on until it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor));
        frames = monitor->findChild<QTableView*>(QStringLiteral("lstFrames"));
        ASSERT_NE(frames, nullptr);
    }

    void press(const char* name)
    {
        auto* button = monitor->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Tries the widget as a label, then as a button. A missing widget fails both casts, as
    // qobject_cast of null is null, and ends in the same failure as a widget of another type.
    // ASSERT_ macros work only in functions returning void, hence ADD_FAILURE and an empty text
    // here.
    QString monitorText(const char* name) const
    {
        auto* widget = monitor->findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            return label->text();
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            return button->text();
        }
        ADD_FAILURE() << "no " << name;
        return {};
    }

    int rowCount() const { return frames->model()->rowCount(); }

    // Reads the model's display text, not what is painted, so a frame cut short in a narrow column
    // still comes back whole. The columns are time, direction, bytes, meaning, check result and
    // reply time, counted from 0.
    QString cell(int row, int column) const
    {
        return frames->model()->index(row, column).data().toString();
    }

    std::vector<QStringList> shownRows() const
    {
        std::vector<QStringList> rows;
        for (int r = 0; r < rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < frames->model()->columnCount(); ++c) {
                row << cell(r, c);
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Counts at the sensor's end of the line, so it tells what really arrived, whatever the
    // monitor shows.
    std::size_t sensorRequests() const
    {
        std::size_t n = 0;
        for (const auto& entry : sensor->log()) {
            n += entry.kind == sim::Exchange::Kind::Request ? 1 : 0;
        }
        return n;
    }

    // The event loop runs while this waits, which lets timers, port signals and repaints happen.
    // It gives false if the condition has not come true after 3 seconds.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); }

    // `count` exchanges of a one-register query and its reply straight into
    // the record, 50 us apart, as fast polling would leave them.
    void exchange(int count,
                  const QByteArray& reply = QByteArray("\x01\x03\x02\x07\x08\xBB\xB2", 7))
    {
        serial::MSComm& comm = window->comm();
        const QByteArray query("\x01\x03\x00\x00\x00\x01\x84\x0A", 8);
        if (at == 0) {
            // Starts ten seconds back so that the stamps stay in the past even for the largest
            // batch: 50,005 exchanges at 50 us take about 2.5 s.
            at = serial::MSComm::steadyNowNs() - 10'000'000'000LL;
        }
        for (int i = 0; i < count; ++i) {
            emit comm.bytesSent(query, at);
            // The signals go out in the order query, reply, query, reply, although the reply's
            // stamp, 5 ms after its query, is later than that of the next query, 0.05 ms after it.
            emit comm.bytesReceived(reply, at + 5'000'000);
            at += 50'000;
        }
    }

    int columnWidth(int column) const { return frames->columnWidth(column); }

    // Equals the viewport's width exactly when the columns fill the view with neither a gap nor an
    // overhang.
    int columnsWidth() const
    {
        int total = 0;
        for (int c = 0; c < frames->model()->columnCount(); ++c) {
            total += frames->columnWidth(c);
        }
        return total;
    }

    // Steady-clock time in nanoseconds for the next query made by exchange(). 0 means none has
    // been made yet; after that it carries over, so a second call continues where the first ended.
    qint64 at = 0;

    std::unique_ptr<sim::SimulatedSensor> sensor;
    // Both pointers are borrowed from the window's widget tree and are null until openMonitor()
    // has run. They stay usable after the monitor is closed, as it is kept and shown again.
    frmTraffic* monitor = nullptr;
    QTableView* frames = nullptr;
};

TEST_F(TrafficMonitor, ButtonStandsInFreeSpaceAndTheWindowIsBuiltWhenFirstOpened)
{
    startSensor();
    auto* button = control<QPushButton>("cmdTraffic");
    EXPECT_EQ(button->text(), "通讯记录…");
    QWidget* frame1 = control<QGroupBox>("Frame1");
    // geometry() is relative to the parent, so the comparisons below mean something only once the
    // button is known to sit in this frame. For the same reason only the frame's direct children
    // are checked for overlap.
    EXPECT_EQ(button->parentWidget(), frame1);
    EXPECT_TRUE(frame1->rect().contains(button->geometry()));
    EXPECT_GT(button->geometry().left(), control<QLineEdit>("txtCommand")->geometry().right());
    for (QWidget* other : frame1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != button) {
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();
        }
    }
    EXPECT_EQ(window->findChild<frmTraffic*>(), nullptr) << "not built at start-up";

    // History from before the monitor was first opened is there.
    click("comDoOnce");
    // The value box starts at "0", so another text means the reply has been handled. The exchange
    // is thus over before the monitor exists, and its two rows can only come from the record.
    ASSERT_TRUE(waitFor([&] { return text("txtValue_0") != "0"; }));
    openMonitor();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }));
    EXPECT_EQ(cell(0, 1), "发送");
    EXPECT_EQ(cell(0, 2), "01 03 00 00 00 01 84 0A");
    EXPECT_EQ(cell(1, 1), "接收");

    monitor->close();
    click("cmdTraffic");
    EXPECT_EQ(window->findChildren<frmTraffic*>().size(), 1U) << "opened again, not built again";
    EXPECT_TRUE(monitor->isVisible());
}

TEST_F(TrafficMonitor, PollingFillsItWithPairedRowsAndTheirReplyTimes)
{
    sim::SensorOptions options;
    // 1800 is 0x0708, the data bytes 07 08 in the reply, and is shown as 180.0°: the register
    // counts tenths of a degree.
    options.direction = 1800;
    startSensor(options);
    openMonitor();
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitFor([&] { return sensorRequests() >= 12; }));
    click("cmdStopOnce");
    // Taken after polling is stopped, so that polling does not push it up further. Every request
    // should give two rows: 12 requests, 24 rows.
    const std::size_t sent = sensorRequests();
    ASSERT_TRUE(waitFor([&] { return rowCount() == static_cast<int>(2 * sent); }))
        << rowCount() << " rows for " << sent << " requests";

    const auto rows = shownRows();
    // Steps by two, as row r is a request and row r + 1 its reply. An odd number of rows would run
    // past the end, which the wait for exactly 2 * sent rows rules out.
    for (std::size_t r = 0; r < rows.size(); r += 2) {
        EXPECT_EQ(rows[r][1], "发送");
        EXPECT_EQ(rows[r][2], "01 03 00 00 00 01 84 0A");
        EXPECT_EQ(rows[r][5], "") << "answered";
        EXPECT_EQ(rows[r + 1][1], "接收");
        EXPECT_EQ(rows[r + 1][2], "01 03 02 07 08 BB B2");
        EXPECT_TRUE(rows[r + 1][3].contains("风向 180.0°")) << rows[r + 1][3].toStdString();
        EXPECT_EQ(rows[r + 1][4], "正确");
    }

    // Each request went out before the sensor read it, and its reply was
    // read after that; both sides use the same steady clock.
    const traffic::TrafficLog& log = window->traffic().log();
    std::vector<std::int64_t> heard;
    for (const auto& entry : sensor->log()) {
        if (entry.kind == sim::Exchange::Kind::Request) {
            heard.push_back(
                std::chrono::duration_cast<std::chrono::nanoseconds>(entry.at.time_since_epoch())
                    .count());
        }
    }
    ASSERT_EQ(heard.size(), sent);
    for (std::size_t i = 0; i < sent; ++i) {
        // Entries are looked up by sequence number, counted from the oldest one kept. For i = 3
        // the request is firstSeq() + 6 and its reply firstSeq() + 7.
        const traffic::Entry& request = log.entry(log.firstSeq() + 2 * i);
        const traffic::Entry& reply = log.entry(log.firstSeq() + 2 * i + 1);
        EXPECT_LE(request.atNs, heard[i]);
        EXPECT_GE(reply.atNs, heard[i]);
        EXPECT_EQ(reply.replyNs, reply.atNs - request.atNs);
        EXPECT_LT(reply.replyNs, 50'000'000);
        const QString shownMs = rows[2 * i + 1][5];
        // The tolerance leaves room for a cell rounded to hundredths of a millisecond: 1,234,567
        // ns shown as 1.23 is off by less than 0.005.
        EXPECT_NEAR(shownMs.toDouble(), static_cast<double>(reply.replyNs) / 1e6, 0.006);
    }
    const QString counters = monitorText("lblCounters");
    // The space after the number is part of the match: without it "请求 12" would also be found in
    // "请求 120".
    EXPECT_TRUE(counters.contains(QStringLiteral("请求 %1 ").arg(sent))) << counters.toStdString();
    EXPECT_TRUE(counters.contains(QStringLiteral("正确应答 %1 ").arg(sent)));
    EXPECT_TRUE(counters.contains(QStringLiteral("无应答 0 ")));
}

TEST_F(TrafficMonitor, FollowsTheNewestRowUnlessScrolledUp)
{
    startSensor();
    openMonitor();
    type("txtTimerSet", "50");
    click("cmdOneM");
    QScrollBar* bar = frames->verticalScrollBar();
    // There must be something to scroll, or top and bottom would be the same place and the checks
    // below would prove nothing.
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 4; }));
    EXPECT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }));

    bar->setValue(0);
    const int rows = rowCount();
    ASSERT_TRUE(waitFor([&] { return rowCount() > rows + 4; }));
    EXPECT_EQ(bar->value(), 0) << "the operator's place is kept";

    // Going back to the bottom by hand is enough to make the view follow again.
    bar->setValue(bar->maximum());
    const int more = rowCount();
    ASSERT_TRUE(waitFor([&] { return rowCount() > more + 4; }));
    EXPECT_EQ(bar->value(), bar->maximum());
    click("cmdStopOnce");
}

TEST_F(TrafficMonitor, ExceptionShowsHereAndInTheReceiveBoxWhileValuesAndCountStay)
{
    startSensor();
    openMonitor();
    // The sensor refuses function 05 with an exception reply: 85 is 05 with the top bit set, the
    // following 01 is the exception code for an illegal function, and 83 50 is the CRC.
    type("txtFunID", "5");
    click("comDoOnce");
    EXPECT_TRUE(control<QLineEdit>("txtCommand")->toolTip().contains("写单个线圈 (05)"))
        << control<QLineEdit>("txtCommand")->toolTip().toStdString();

    // Five bytes where a read reply has seven: shown once the line is silent.
    ASSERT_TRUE(waitFor([&] { return text("txtState") == " 01 85 01 83 50"; }))
        << text("txtState").toStdString();
    EXPECT_TRUE(
        control<QPlainTextEdit>("txtState")->toolTip().startsWith("异常应答：非法功能 (01)"))
        << control<QPlainTextEdit>("txtState")->toolTip().toStdString();
    EXPECT_EQ(text("txtValue_0"), "0");
    EXPECT_EQ(text("lblErrCounter"), "0") << "no receive event";
    EXPECT_EQ(window->frontLamp(), "ImgYellow");

    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }));
    EXPECT_EQ(cell(1, 2), "01 85 01 83 50");
    EXPECT_EQ(cell(1, 3), "异常应答：非法功能 (01)，站 1，写单个线圈 (05)");
    EXPECT_EQ(cell(1, 4), "正确");
    EXPECT_TRUE(monitorText("lblCounters").contains("异常 1 "));

    // A whole reply afterwards: the tooltip follows the frame shown.
    type("txtFunID", "3");
    click("comDoOnce");
    // Whatever its name suggests, this label goes up with whole replies: it stayed at 0 after the
    // exception and reaches 1 with this one.
    ASSERT_TRUE(waitFor([&] { return text("lblErrCounter") == "1"; }));
    EXPECT_TRUE(
        control<QPlainTextEdit>("txtState")->toolTip().startsWith("应答：读保持寄存器 (03)"));
    EXPECT_TRUE(control<QLineEdit>("txtCommand")->toolTip().startsWith("请求：读保持寄存器 (03)"));
}

TEST_F(TrafficMonitor, SilentSensorLeavesRequestsUnanswered)
{
    sim::SensorOptions options;
    options.fault.kind = sim::Fault::Silence;
    startSensor(options);
    openMonitor();
    for (std::size_t n = 1; n <= 3; ++n) {
        click("comDoOnce");
        // Waiting for each request to arrive keeps the three apart, so that each gets a row of its
        // own.
        ASSERT_TRUE(waitFor([&] { return sensorRequests() == n; }));
    }
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; }));
    // A request is marked unanswered once another one follows it without a reply in between. Three
    // requests therefore give two marks, and the counter below reads 2, not 3.
    EXPECT_EQ(cell(0, 5), "无应答");
    EXPECT_EQ(cell(1, 5), "无应答");
    EXPECT_EQ(cell(2, 5), "") << "the last one may still be answered";
    EXPECT_EQ(frames->model()->index(0, 5).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0xC0, 0x00, 0x00));
    EXPECT_TRUE(monitorText("lblCounters").contains("无应答 2 "));
}

TEST_F(TrafficMonitor, SavedCsvReadsBackAsTheRowsShown)
{
    startSensor();
    openMonitor();
    for (std::size_t n = 1; n <= 3; ++n) {
        click("comDoOnce");
        ASSERT_TRUE(waitFor([&] { return rowCount() == static_cast<int>(2 * n); }));
    }
    // The comma and the quotation marks make the CSV writer quote this field and double the inner
    // quotes; without that it would not read back as one field.
    window->traffic().addNote(serial::MSComm::steadyNowNs(), QStringLiteral("线路断开, \"COM4\""));
    monitor->syncNow();
    // Three exchanges of two rows each, and the note.
    ASSERT_EQ(rowCount(), 7);

    const QString path = QDir(folder.path()).filePath("记录.csv");
    // Supplies the path without anyone having to pick one. The lambda holds path by reference, so
    // path must live until the save is done.
    monitor->setPathChooser([&] { return path; });
    press("cmdSave");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The file begins with the UTF-8 byte order mark.
    ASSERT_TRUE(content.startsWith("\xEF\xBB\xBF"));
    const auto parsed = util::parseCsv(content.toStdString());
    // One header line and the seven rows, which is why row r of the table is compared with
    // parsed[r + 1].
    ASSERT_EQ(parsed.size(), 8U);
    EXPECT_EQ(QString::fromStdString(parsed[0][5]), "应答时间(ms)");
    const auto rows = shownRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& fields = parsed[r + 1];
        // Checked before the fields are indexed, so a short line ends the test instead of being
        // read past its end.
        ASSERT_EQ(fields.size(), 6U);
        // 2026-12-31T09:18:28.123+08:00: the time of day as shown.
        EXPECT_EQ(QString::fromStdString(fields[0].substr(11, 12)), rows[r][0]);
        for (int c = 1; c < 6; ++c) {
            EXPECT_EQ(QString::fromStdString(fields[static_cast<std::size_t>(c)]), rows[r][c]);
        }
    }
    EXPECT_TRUE(boxes.empty());

    // Into a folder that does not exist: said so, and nothing left behind.
    const QString nowhere = QDir(folder.path()).filePath("missing/记录.csv");
    monitor->setPathChooser([&] { return nowhere; });
    press("cmdSave");
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].text.startsWith("通讯记录未能保存到")) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_FALSE(QDir(folder.path()).exists("missing"));
}

TEST_F(TrafficMonitor, PauseClearAndCopy)
{
    sim::SensorOptions options;
    options.direction = 1800;
    startSensor(options);
    openMonitor();
    click("comDoOnce");
    ASSERT_TRUE(waitFor([&] { return rowCount() == 2; }));

    press("cmdPause");
    EXPECT_EQ(monitorText("cmdPause"), "继续");
    click("comDoOnce");
    // Both waits are needed before looking at the table: the sensor has got the request and the
    // window has taken in the reply. Otherwise the row count could be unchanged merely because
    // nothing had happened yet.
    ASSERT_TRUE(waitFor([&] { return sensorRequests() == 2; }));
    ASSERT_TRUE(waitFor([&] { return text("lblErrCounter") == "2"; }));
    monitor->syncNow();
    EXPECT_EQ(rowCount(), 2) << "nothing recorded while paused";
    press("cmdPause");
    EXPECT_EQ(monitorText("cmdPause"), "暂停");
    click("comDoOnce");
    // Two rows from before the pause and two from after it; the exchange made during the pause is
    // not added later.
    ASSERT_TRUE(waitFor([&] { return rowCount() == 4; }));

    frames->setFocus();
    // Row 1 is the first reply. Shift+Down extends the selection to row 2, the request sent after
    // the pause, so the copy should hold one received line and one sent line.
    frames->selectRow(1);
    QTest::keyClick(frames, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keySequence(frames, QKeySequence::Copy);
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // value() gives an empty text for a field that is not there, so a line with too few tabs fails
    // the comparison and does not crash.
    EXPECT_EQ(lines[0].split('\t').value(2), "01 03 02 07 08 BB B2");
    EXPECT_EQ(lines[1].split('\t').value(1), "发送");

    press("cmdClear");
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(monitorText("lblCounters").startsWith("请求 0 "));
    click("comDoOnce");
    EXPECT_TRUE(waitFor([&] { return rowCount() == 2; }));
}

TEST_F(TrafficMonitor, KeepsTheNewest100000RowsAndFollowsThemAsOldOnesDropOff)
{
    startSensor();
    // Makes 100,010 entries before the monitor exists. With 100,000 kept, the oldest ten go, and
    // as numbering starts at 0 the first one left is number 10.
    exchange(50'005);
    openMonitor();
    ASSERT_TRUE(waitFor([&] { return rowCount() == 100'000; }));
    const traffic::TrafficLog& log = window->traffic().log();
    EXPECT_EQ(log.firstSeq(), 10U);
    QScrollBar* bar = frames->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }));

    // Two more exchanges: four rows drop off the front, four come in at the
    // end, and the view still shows the newest.
    exchange(2);
    monitor->syncNow();
    EXPECT_EQ(rowCount(), 100'000);
    EXPECT_EQ(log.firstSeq(), 14U);
    ASSERT_TRUE(waitFor([&] { return bar->value() == bar->maximum(); }));
    // The row at the lowest pixel of the view. It would be -1 with no row there, so this also
    // shows that the view is filled to the bottom; the margin of ten rows spares the test from
    // depending on the exact row height.
    const int last = frames->rowAt(frames->viewport()->height() - 1);
    EXPECT_GE(last, 99'990);
    EXPECT_EQ(cell(99'999, 2), "01 03 02 07 08 BB B2");
    EXPECT_EQ(cell(0, 1), "发送");
    const QString counters = monitorText("lblCounters");
    // The counters cover all traffic since the start, 50,005 + 2 requests, and not just the 50,000
    // whose rows are still kept.
    EXPECT_TRUE(counters.startsWith("请求 50007 ")) << counters.toStdString();
}

TEST_F(TrafficMonitor, ShortColumnsKeepTheirWidthsAndTheFrameAndItsMeaningShareTheRest)
{
    startSensor();
    openMonitor();
    // A 24-register reply: 53 bytes, far wider than the frame's column.
    QByteArray reply("\x01\x03\x30", 3);
    // 0x30 announces 48 data bytes, two for each of 24 registers. With the three bytes before them
    // and the two of the CRC that makes 53.
    reply += QByteArray(48, '\0');
    // The Modbus CRC-16: it starts from 0xFFFF, shifts right and applies 0xA001 whenever a 1 bit
    // drops out. The low byte is appended first, as in the query, whose CRC 0x0A84 is sent as 84
    // 0A.
    const std::uint16_t crc = [&] {
        std::uint16_t value = 0xFFFF;
        for (char c : reply) {
            value ^= static_cast<std::uint8_t>(c);
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1) != 0 ? (value >> 1) ^ 0xA001 : value >> 1;
            }
        }
        return value;
    }();
    reply += static_cast<char>(crc & 0xFF);
    reply += static_cast<char>(crc >> 8);
    exchange(1, reply);
    monitor->syncNow();
    ASSERT_EQ(rowCount(), 2);

    // Measured with rows already in the table, as the widths that must hold at every window size
    // below.
    const int time = columnWidth(TrafficModel::Time);
    const int replyTime = columnWidth(TrafficModel::ReplyTime);
    const int crcWidth = columnWidth(TrafficModel::Crc);
    int hexAtWidth[2] = {};
    int meaningAtWidth[2] = {};
    int viewportAtWidth[2] = {};
    const int widths[2] = {900, 1500};
    for (int i = 0; i < 2; ++i) {
        monitor->resize(widths[i], 520);
        // A resize reaches the table only through the event loop. The first wait makes sure the
        // new size has arrived, the second that the columns have been fitted to it.
        ASSERT_TRUE(waitFor([&] { return frames->viewport()->width() > widths[i] - 80; }));
        ASSERT_TRUE(waitFor([&] { return columnsWidth() == frames->viewport()->width(); }))
            << widths[i] << ": " << columnsWidth() << " of " << frames->viewport()->width();
        EXPECT_EQ(columnWidth(TrafficModel::Time), time) << widths[i];
        EXPECT_EQ(columnWidth(TrafficModel::ReplyTime), replyTime) << widths[i];
        EXPECT_EQ(columnWidth(TrafficModel::Crc), crcWidth) << widths[i];
        hexAtWidth[i] = columnWidth(TrafficModel::Hex);
        meaningAtWidth[i] = columnWidth(TrafficModel::Meaning);
        viewportAtWidth[i] = frames->viewport()->width();
        EXPECT_GT(meaningAtWidth[i], hexAtWidth[i]) << widths[i];
    }
    // As the columns fill the view at both sizes, this also means that no other column, the
    // direction included, took any of the gain.
    EXPECT_EQ(hexAtWidth[1] + meaningAtWidth[1] - hexAtWidth[0] - meaningAtWidth[0],
              viewportAtWidth[1] - viewportAtWidth[0])
        << "the frame and its meaning take all the width gained";
    EXPECT_GT(hexAtWidth[1], hexAtWidth[0]);
    EXPECT_GT(meaningAtWidth[1], meaningAtWidth[0]);

    // The long frame is cut with "…"; the whole of it is its tooltip.
    const auto* delegate = qobject_cast<const TrafficDelegate*>(frames->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QString full = cell(1, TrafficModel::Hex);
    const QFont font = frames->font();
    const QFontMetrics metrics(font);
    // The frame must be too long even for the wider window, or there would be nothing to cut.
    ASSERT_GT(metrics.horizontalAdvance(full), hexAtWidth[1]);
    const QString shown = delegate->fitted(full, font, hexAtWidth[1] - 6);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), hexAtWidth[1] - 6);
    // Taking off the last character, the "…", must leave the unchanged beginning of the frame.
    EXPECT_TRUE(full.startsWith(shown.chopped(1)));
    EXPECT_EQ(frames->model()->index(1, TrafficModel::Hex).data(Qt::ToolTipRole).toString(), full);
    EXPECT_EQ(delegate->fitted(cell(0, TrafficModel::Hex), font, hexAtWidth[1] - 6),
              cell(0, TrafficModel::Hex))
        << "what fits is shown as it is";
    // Whether it measures a text or not, the delegate shows what measuring
    // it would, at every width around where the texts stop fitting.
    for (const QString& text :
         {full, cell(1, TrafficModel::Meaning), cell(0, TrafficModel::Meaning),
          cell(0, TrafficModel::Time), QStringLiteral("线路中断：设备不存在或已断开 (ENXIO)")}) {
        const int width = metrics.horizontalAdvance(text);
        // Covers the widths from 40 pixels too narrow to 40 to spare, with the text just fitting
        // at room == width. The lower bound stays at 1 so that a short text is not tried in zero
        // or negative room.
        for (int room = std::max(1, width - 40); room <= width + 40; ++room) {
            ASSERT_EQ(delegate->fitted(text, font, room),
                      TrafficDelegate::elided(text, metrics, room))
                << text.toStdString() << " in " << room;
        }
    }

    // Dragging the edge between the frame and its meaning moves width from
    // one to the other; the view stays filled, and a wider window shares
    // its width in the new proportion.
    QHeaderView* header = frames->horizontalHeader();
    // Widening one column by 120 pixels has to take the same 120 from its neighbour at once, so
    // the checks below do not wait.
    header->resizeSection(TrafficModel::Hex, hexAtWidth[1] + 120);
    EXPECT_EQ(columnWidth(TrafficModel::Meaning), meaningAtWidth[1] - 120);
    EXPECT_EQ(columnsWidth(), frames->viewport()->width());
    monitor->resize(1700, 520);
    ASSERT_TRUE(waitFor([&] {
        // The columns already fill the view before the resize arrives, so the first condition
        // alone could be met at the old size.
        return columnsWidth() == frames->viewport()->width() && frames->viewport()->width() > 1600;
    }));
    // The columns' whole-pixel widths cannot keep the proportion exactly, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(columnWidth(TrafficModel::Hex)) /
                    columnWidth(TrafficModel::Meaning),
                static_cast<double>(hexAtWidth[1] + 120) / (meaningAtWidth[1] - 120), 0.02);
}

TEST_F(TrafficMonitor, AChangeOfPortOrLineIsAnEventRow)
{
    startSensor();
    openMonitor();
    // List positions count from 0: position 8 is COM9 and position 3 is COM4, where the sensor is.
    // In the second list position 3 is 19200 baud.
    pick("Combo1", 8); // COM9: nothing there
    pick("Combo1", 3);
    pick("Combo2", 3);
    click("cmdCom");
    // The opening at start-up leaves no row: the first one is the failed attempt on COM9.
    ASSERT_TRUE(waitFor([&] { return rowCount() == 3; }));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(r, TrafficModel::Direction), "事件");
    }
    EXPECT_TRUE(cell(0, TrafficModel::Meaning).startsWith("串口 COM9（9600,N,8,1）未能打开："))
        << cell(0, TrafficModel::Meaning).toStdString();
    EXPECT_TRUE(cell(0, TrafficModel::Meaning).contains("设备不存在"));
    EXPECT_EQ(cell(1, TrafficModel::Meaning), "串口 COM4（9600,N,8,1）已打开");
    EXPECT_EQ(cell(2, TrafficModel::Meaning), "串口 COM4（19200,N,8,1）已打开");
    EXPECT_EQ(frames->model()->index(2, 0).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0x00, 0x40, 0xA0));
}

struct FullDiskCase
{
    const char* name;
    int exchanges; // rows in the record: twice this
};

// What the library holds back until the end (a few rows) and what fills the
// disk while it is written (thousands): either way the old file stays whole
// and the message says why.
TEST_F(TrafficMonitor, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    startSensor();
    openMonitor();
    for (const FullDiskCase& c : {FullDiskCase{"a few rows", 2}, FullDiskCase{"many rows", 3000}}) {
        FullFolder full;
        // Skipping returns from the whole test, so the remaining case is not tried either.
        if (!full.ok()) {
            GTEST_SKIP() << full.whyNot().toStdString();
        }
        const QString path = QDir(full.path()).filePath("记录.csv");
        // The old content is unlike any CSV the monitor writes, so even a partly overwritten file
        // would be noticed.
        const QByteArray old(40'000, 'o');
        {
            // Written and closed before the disk is filled, since afterwards there would be no
            // room for it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        ASSERT_TRUE(full.fill());
        // The record is not cleared between the two cases, so the second save covers the rows of
        // the first as well: 4, then 4 + 6000.
        exchange(c.exchanges);
        monitor->syncNow();

        // Drops the message of the previous case, so that exactly one is expected each time.
        boxes.clear();
        monitor->setPathChooser([&] { return path; });
        press("cmdSave");
        ASSERT_EQ(boxes.size(), 1U) << c.name;
        EXPECT_EQ(boxes[0].text,
                  MessageTexts::trafficNotSaved.arg(QDir::toNativeSeparators(path), "磁盘已满"))
            << c.name;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), old) << c.name;
        // The old file is the only entry in the folder, so a failed save leaves no partial or
        // temporary file beside it.
        EXPECT_EQ(full.entries(), QStringList{"记录.csv"}) << c.name;
    }
}

} // namespace

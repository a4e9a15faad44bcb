/*
 * Drives the wind window end to end: a simulated sensor holds one direction, the main window polls
 * it into its readings log, and the window behind cmdWind turns that log into a dial, statistics,
 * a trend, marks and saved files. A test calls startSensor first, because that also opens the main
 * window, and then openWind. Readings come from poll, from fillLog, or from appends to the log
 * made by the test itself. Displays and files are then compared with that same log, mostly after
 * stopPolling has brought it to rest. Saves go to savePath, and message boxes are collected in
 * boxes.
 */
#include "console/WindowFixture.h"

#include "console/WindDial.h"
#include "console/WindTrend.h"
#include "console/frmWind.h"
#include "support/FullFolder.h"
#include "support/ReadOnlyFolder.h"
#include "util/Csv.h"
#include "util/FieldFormat.h"

#include "SimulatedSensor.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

#include <chrono>

namespace {

using namespace console;

// The real window polling the simulated sensor, held at one direction, on
// COM4 of the program folder; the wind window opened from its button.
class WindWindow : public WindowTest
{
protected:
    // Takes tenths of a degree, so 3595 is 359.5°. The sensor and the port settings are in place
    // before the window opens, which is why the port can be checked straight away. A failed
    // assertion leaves just this helper, not the calling test.
    void startSensor(std::uint16_t tenths)
    {
        sim::SensorOptions options;
        options.direction = tenths;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    // Returns null after a recorded failure when the window is not found. The ASSERT_ macros need
    // a void function, so callers must check the pointer themselves before using it.
    frmWind* openWind()
    {
        click("cmdWind");
        auto* wind = window->findChild<frmWind*>(QStringLiteral("frmWind"));
        EXPECT_NE(wind, nullptr);
        if (wind != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(wind));
            // The chooser reads savePath when a save asks for it, so a test may change the path
            // after the window is open, as long as it does so before starting the save.
            wind->setFileChooser([this](const QString&, const QString&) { return savePath; });
        }
        return wind;
    }

    // Starts repeated requests 50 ms apart and returns at once. No reading is in yet, so callers
    // wait on a count afterwards.
    void poll()
    {
        type("txtTimerSet", "50");
        click("cmdOneM");
    }

    // Stops polling and waits until the last request's reply is in.
    void stopPolling()
    {
        // A request may still be under way when polling stops. The two counters become equal once
        // its receive event has been counted, and from then on the log stays still for
        // comparisons.
        click("cmdStopOnce");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return text("lblErrCounter") == text("lblCounter"); }, 3000))
            << text("lblErrCounter").toStdString() << " events, "
            << text("lblCounter").toStdString() << " polls";
    }

    // Runs the event loop while it waits, so polling, redrawing and sliced saves go on meanwhile.
    // It gives up after 5 seconds and returns false, which the caller has to assert on.
    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

    // A choice of "保存读数…"'s menu, as the menu makes it.
    void choose(const char* action)
    {
        // Looks the action up by object name and triggers it without opening the menu. The menu's
        // own keyboard path is tested separately.
        auto* chosen = window->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(chosen, nullptr) << action;
        chosen->trigger();
    }

    // `count` readings of `raw` ending now, `stepMs` apart, straight into the
    // main window's log, as hours of polling would leave them.
    void fillLog(std::size_t count, std::int64_t stepMs, std::uint16_t raw)
    {
        using namespace std::chrono;
        // Two clocks are read because a reading carries both: the steady one places it in a time
        // span, the wall clock gives the time written to files.
        auto& log = window->readingsLog();
        const auto now =
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        const auto wall =
            duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
        // The first reading lies count steps back, so the last is one step before now. With 1000
        // readings 50 ms apart they run from now - 50000 to now - 50.
        const auto first = static_cast<std::int64_t>(count) * stepMs;
        for (std::size_t i = 0; i < count; ++i) {
            readings::Reading r;
            r.monoMs = now - first + static_cast<std::int64_t>(i) * stepMs;
            r.wallMs = wall - first + static_cast<std::int64_t>(i) * stepMs;
            r.station = 1;
            // The direction rises by 0.1° per reading and wraps at 3600, so it stays below 360.0°.
            // Starting at 900, 1000 readings run from 900 to 1899.
            r.raw = static_cast<std::uint16_t>((raw + i) % 3600);
            log.append(r);
        }
    }

    // An unreadable file gives no rows, so the row count a caller asserts fails before any row is
    // indexed.
    static std::vector<std::vector<std::string>> csvOf(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // The parser gets a view into these bytes, so they must stay alive until it returns.
        const QByteArray bytes = file.readAll();
        return util::parseCsv(std::string_view(bytes.constData(), bytes.size()));
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    // The path the file chooser answers with; set it before each save.
    QString savePath;
};

// A steady 359.5° lies just below north, where plain subtraction across zero goes wrong. As the
// direction never varies, mean and both ends of the arc must equal it and the deviation must be
// zero.
TEST_F(WindWindow, DialStatisticsAndAMarkShowTheSensorsDirection)
{
    startSensor(3595);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    poll();
    // Twenty readings at 50 ms take about a second, enough for the statistics to rest on more than
    // one value.
    ASSERT_TRUE(waitFor([&] { return wind->chosenSpan().directions().count() >= 20; }));

    auto* dial = control<WindDial>("dialWind");
    // The needle and the arc may be absent while nothing is read, so their presence is asserted
    // before they are dereferenced.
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
    // The second mark is made with the Return key instead of the button, so both ways of adding a
    // row are covered. Its error is 359.5 - 359 = +0.5.
    QTest::keyClick(control<QLineEdit>("txtRefAngle"), Qt::Key_Return);
    auto* table = control<QTableWidget>("tblMarks");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), "1.0°");
    EXPECT_EQ(table->item(0, 2)->text(), "359.5°");
    EXPECT_EQ(table->item(0, 3)->text(), "-1.5°");
    EXPECT_EQ(table->item(1, 3)->text(), "+0.5°");
    // The largest error is chosen by size and shown without its sign: of -1.5 and +0.5 it is 1.5.
    EXPECT_EQ(text("lblMaxError"), "最大绝对误差：1.5°");
    EXPECT_TRUE(boxes.empty());
    stopPolling();
    // Drawn at most every kRefreshMs, the last reading too.
    EXPECT_TRUE(waitFor([&] {
        return text("lblSpanCount").toULongLong() == wind->chosenSpan().directions().count();
    }));

    // The readings of the span read back row for row.
    savePath = QDir(folder.path()).filePath("readings.csv");
    choose("actSaveSpan");
    // Readings are saved while the event loop runs, so the file may be read only once saving() is
    // false.
    ASSERT_TRUE(waitFor([&] { return !wind->saving(); }));
    QFile saved(savePath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // These three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of the Chinese headings.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const auto rows = util::parseCsv(std::string_view(bytes.constData(), bytes.size()));
    const auto& span = wind->chosenSpan();
    const auto& log = window->readingsLog();
    // endSeq is one past the last reading, and the heading adds a row: a span from 0 to 20 gives
    // 21 rows.
    ASSERT_EQ(rows.size(), span.endSeq() - span.firstSeq() + 1);
    EXPECT_EQ(span.endSeq(), log.endSeq());
    for (std::uint64_t seq = span.firstSeq(); seq < span.endSeq(); ++seq) {
        const readings::Reading r = log.at(seq);
        // The row index skips the heading. The last column, for a second register, is empty here.
        EXPECT_EQ(
            rows[seq - span.firstSeq() + 1],
            (std::vector<std::string>{util::isoTime(r.wallMs), "1", "3595", "359.5", "正常", ""}))
            << seq;
    }

    savePath = QDir(folder.path()).filePath("marks.csv");
    // Marks are written before the click returns, unlike readings, so the file is opened without a
    // wait.
    click("cmdSaveMarks");
    QFile marks(savePath);
    ASSERT_TRUE(marks.open(QIODevice::ReadOnly));
    const QByteArray markBytes = marks.readAll();
    const auto markRows = util::parseCsv(std::string_view(markBytes.constData(), markBytes.size()));
    ASSERT_EQ(markRows.size(), 3U);
    // Cells hold bare numbers without the degree sign the table shows. Row 0 is the heading, so
    // the first mark is row 1.
    EXPECT_EQ(markRows[1][1], "1.0");
    EXPECT_EQ(markRows[1][2], "359.5");
    EXPECT_EQ(markRows[1][3], "-1.5");
    EXPECT_TRUE(boxes.empty());
}

// Readings logged before the window exists must be counted when it is built, and those logged
// while it is closed must be made up for on reopening.
TEST_F(WindWindow, HistoryIsThereWhenFirstOpenedAndFollowedOnlyWhileOpen)
{
    startSensor(900);
    // Half an hour ago the vane pointed south: in the hour, not in the minute.
    auto& log = window->readingsLog();
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    for (int i = 0; i < 100; ++i) {
        readings::Reading r;
        // 1,800,000 ms is 30 minutes. The hundred readings cover about five seconds from there,
        // well inside the hour and far outside the last minute.
        r.monoMs = now - 1'800'000 + i * 50;
        r.wallMs = r.monoMs;
        r.station = 1;
        r.raw = 1800;
        log.append(r);
    }
    EXPECT_EQ(window->findChild<frmWind*>(), nullptr) << "built when first opened";
    poll();
    // The 100 readings added above plus at least 20 polled ones.
    ASSERT_TRUE(waitFor([&] { return log.size() >= 120; }));

    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->span(2).directions().count(), log.size()) << "the hour holds them all";
    EXPECT_GE(wind->span(0).directions().count(), 20U);
    // Of the whole log, the minute may hold just the polled readings; the 5 is slack. With 120 in
    // the log the limit is 25, so the hundred old ones would break it.
    EXPECT_LT(wind->span(0).directions().count(), log.size() - 100 + 5);
    // The minute is the span chosen at first, and it holds nothing but the sensor's 90.0°.
    EXPECT_EQ(text("lblMean"), "90.0°");

    // The span selector by keyboard: the hour mixes east and south.
    auto* spans = control<QComboBox>("cboSpan");
    spans->setFocus();
    // Two steps down lead from the minute, index 0, to the hour, index 2.
    QTest::keyClick(spans, Qt::Key_Down);
    QTest::keyClick(spans, Qt::Key_Down);
    ASSERT_EQ(spans->currentIndex(), 2);
    EXPECT_NE(text("lblMean"), "90.0°");
    EXPECT_TRUE(text("lblArc").contains("90.0° – 180.0°")) << text("lblArc").toStdString();

    wind->close();
    // Taken after closing, so anything the window still followed would move the span's end past
    // this value.
    const auto followed = wind->span(2).endSeq();
    const auto before = log.endSeq();
    ASSERT_TRUE(waitFor([&] { return log.endSeq() >= before + 5; })) << "still recorded";
    EXPECT_EQ(wind->span(2).endSeq(), followed) << "closed, the window follows nothing";

    click("cmdWind");
    // No event loop runs between the click and this check, so the catching up must be finished
    // when the click returns.
    EXPECT_EQ(wind->span(2).endSeq(), log.endSeq()) << "caught up when opened again";
    // Closing keeps the window object, and the button shows the same one again instead of building
    // a second.
    EXPECT_EQ(window->findChildren<frmWind*>().size(), 1);
    stopPolling();
}

// Nothing is polled in this test, which the refusal of the first mark further down depends on.
TEST_F(WindWindow, AFailedSaveSaysSoAndWhy)
{
    startSensor(100);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    ReadOnlyFolder readOnly(QStringLiteral("old.csv"), "old");
    // Where the system does not enforce a read-only folder the save would succeed, so the test is
    // skipped.
    if (!readOnly.ok()) {
        GTEST_SKIP() << "no read-only folder to be had here";
    }
    savePath = QDir(readOnly.path()).filePath("old.csv");
    click("cmdSaveMarks");
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].text.startsWith("标记未保存：" + savePath)) << boxes[0].text.toStdString();
    // The wording of the reason is left open; more than two characters just have to follow the
    // path.
    EXPECT_GT(boxes[0].text.size(), ("标记未保存：" + savePath).size() + 2) << "and why";
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    QFile old(savePath);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");

    // A mark with nothing read in the last two seconds, and a reference that
    // is not an angle, are refused with a message.
    boxes.clear();
    click("cmdMark");
    // There is still no reading, yet the message is now about the angle, so the angle is checked
    // before the reading. 361 fails for lying beyond a full circle.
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

TEST_F(WindWindow, ResizedTheDialAndTheTrendGrowAndTheTrendTakesItsWidthInColumns)
{
    startSensor(900);
    // 1000 readings at 50 ms cover 50 seconds, so they fit in the minute and the trend has
    // something to draw in every span.
    fillLog(1000, 50, 900);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    auto* dial = control<QWidget>("dialWind");
    auto* plot = control<WindTrend>("plotWind");
    auto* stats = control<QWidget>("fraStatistics");
    auto* marks = control<QWidget>("fraMarks");
    EXPECT_EQ(wind->size(), QSize(1000, 570));
    EXPECT_EQ(plot->columnsWanted(), frmWind::kColumns);
    EXPECT_EQ(wind->span(0).trend().columns(), frmWind::kColumns);
    const QRect dialBefore = dial->geometry();
    const QRect plotBefore = plot->geometry();
    // Without polling the count can change only if a resize loses or doubles readings while the
    // trends are rebuilt with other columns.
    const std::size_t counted = wind->span(2).directions().count();

    // One size larger than the initial one in both directions, then the smallest size allowed.
    for (const QSize size : {QSize(1500, 900), QSize(800, 570)}) {
        wind->resize(size);
        ASSERT_TRUE(waitFor([&] { return wind->size() == size; })) << "it can be resized";
        // The trend takes as many columns as the plot is wide, once the
        // resize has rested.
        ASSERT_TRUE(waitFor([&] {
            return wind->span(0).trend().columns() == plot->columnsWanted() &&
                   wind->span(2).trend().columns() == plot->columnsWanted();
        })) << size.width();
        // Compared by address: the chosen span must still be the minute's own object, not a copy
        // with the old columns.
        EXPECT_EQ(&wind->chosenSpan().trend(), &wind->span(0).trend());
        EXPECT_EQ(wind->span(2).directions().count(), counted) << "the same readings";
        // Nothing overlaps, and everything is inside the window.
        const std::vector<QWidget*> parts = {dial, control<QWidget>("lblLatest"), plot, stats,
                                             marks};
        for (std::size_t a = 0; a < parts.size(); ++a) {
            EXPECT_TRUE(wind->rect().contains(parts[a]->geometry())) << a;
            // Each pair is tested once, ten for five parts. geometry() is relative to the parent,
            // so the comparison holds while the parts share the window as parent.
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                EXPECT_FALSE(parts[a]->geometry().intersects(parts[b]->geometry())) << a << b;
            }
        }
        EXPECT_EQ(stats->size(), QSize(150, 280)) << "the statistics keep their size";
        EXPECT_EQ(marks->height(), 224);
        // The marks take the full width less 24: 1476 at 1500 and 776 at 800.
        EXPECT_EQ(marks->width(), size.width() - 24);
        // Growth is checked for the larger size alone, as 800 is narrower than the initial 1000.
        if (size.width() > 1000) {
            EXPECT_GT(dial->width(), dialBefore.width());
            EXPECT_EQ(dial->width(), dial->height()) << "round";
            EXPECT_GT(plot->width(), plotBefore.width());
            EXPECT_GT(plot->height(), plotBefore.height());
        }
    }
    EXPECT_EQ(wind->minimumSize(), QSize(800, 570));

    // The controls are met in the same order, by the tab key too.
    QStringList order;
    QWidget* at = control<QWidget>("cboSpan");
    // Seven stops for six controls: the seventh must be the first again, which shows that the tab
    // order closes.
    for (int i = 0; i < 7 && at != nullptr; ++i, at = at->nextInFocusChain()) {
        // The focus chain also holds widgets the tab key passes over, such as labels, and these
        // are skipped.
        while (at != nullptr && (at->focusPolicy() & Qt::TabFocus) == 0) {
            at = at->nextInFocusChain();
        }
        if (at != nullptr) {
            order << at->objectName();
        }
    }
    EXPECT_EQ(order, (QStringList{"cboSpan", "txtRefAngle", "cmdMark", "tblMarks",
                                  "cmdSaveReadings", "cmdSaveMarks", "cboSpan"}));
}

// Saving everything takes long enough to watch it in progress, so this test also covers the
// progress bar, the disabled button and polling during a save.
TEST_F(WindWindow, SavingReadingsOffersTheSpanShownAndEveryReadingHeld)
{
    startSensor(450);
    // More than a day at one a second: the log holds the newest 24 hours.
    fillLog(90'000, 1000, 0);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    poll();
    const auto& log = window->readingsLog();
    // endSeq counts every reading ever appended, including those the log has dropped, so ten
    // polled readings bring it to 90,010 although fewer are held.
    ASSERT_TRUE(waitFor([&] { return log.endSeq() >= 90'010; }));

    // The menu, opened from the keyboard, names both choices with their
    // counts; the second is every reading held.
    auto* button = control<QPushButton>("cmdSaveReadings");
    auto* menu = control<QMenu>("mnuSaveReadings");
    QString spanText;
    QString allText;
    // The bounds are noted while the menu is open, because polling keeps adding readings and the
    // file must match the moment of the choice.
    std::uint64_t heldFrom = 0;
    std::uint64_t heldTo = 0;
    savePath = QDir(folder.path()).filePath("all.csv");
    // The open menu runs its own event loop inside the key click below, so the keys that operate
    // it must be queued beforehand. The timer fires once that loop is running.
    QTimer::singleShot(0, [&] {
        spanText = control<QAction>("actSaveSpan")->text();
        allText = control<QAction>("actSaveAll")->text();
        heldFrom = log.beginSeq();
        heldTo = log.endSeq();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    button->setFocus();
    // Returns after the menu has closed, by which time the choice is made and the save has begun.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(spanText.startsWith("当前时间跨度（1 分钟，")) << spanText.toStdString();
    EXPECT_TRUE(allText.startsWith("全部读数（最近 24 小时，")) << allText.toStdString();
    EXPECT_TRUE(allText.contains(QString::number(heldTo - heldFrom)));

    // Saved in slices with the event loop running: polling goes on, the
    // progress shows, and the file holds what was there at the choice.
    ASSERT_TRUE(wind->saving());
    EXPECT_TRUE(control<QWidget>("barSaving")->isVisible());
    // With the button disabled, a second save cannot be started from it while one is running.
    EXPECT_FALSE(button->isEnabled());
    const auto during = log.endSeq();
    ASSERT_TRUE(waitFor([&] { return !wind->saving(); }));
    EXPECT_GT(log.endSeq(), during) << "polling went on meanwhile";
    EXPECT_FALSE(control<QWidget>("barSaving")->isVisible());
    EXPECT_TRUE(button->isEnabled());
    const auto rows = csvOf(savePath);
    // One heading plus the readings noted at the choice; those polled during the save must not
    // appear.
    ASSERT_EQ(rows.size(), heldTo - heldFrom + 1);
    EXPECT_GT(rows.size(), 86'400U) << "a whole day";
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"时间", "站号", "寄存器1", "风向(度)", "状态", "寄存器2"}));
    // The first reading, one well inside and the last one, so a row lost or repeated between
    // slices shows up as a shift.
    for (const std::uint64_t seq : {heldFrom, heldFrom + 20'000, heldTo - 1}) {
        const readings::Reading r = log.at(seq);
        EXPECT_EQ(rows[seq - heldFrom + 1][0], util::isoTime(r.wallMs)) << seq;
        EXPECT_EQ(rows[seq - heldFrom + 1][2], std::to_string(r.raw)) << seq;
    }
    EXPECT_EQ(text("lblSaved"), QStringLiteral("已保存 %1 行：%2")
                                    .arg(heldTo - heldFrom)
                                    .arg(QDir::toNativeSeparators(savePath)));

    // The span shown: the last minute. Stopping, every poll sent meanwhile has
    // had its reply handled: the save never held a poll back so long that it
    // went out over the reply before.
    stopPolling();
    savePath = QDir(folder.path()).filePath("minute.csv");
    choose("actSaveSpan");
    ASSERT_TRUE(waitFor([&] { return !wind->saving(); }));
    const auto& span = wind->chosenSpan();
    const auto minute = csvOf(savePath);
    ASSERT_EQ(minute.size(), span.endSeq() - span.firstSeq() + 1);
    EXPECT_EQ(minute.back()[0], util::isoTime(log.at(log.endSeq() - 1).wallMs));
    // The oldest row must be less than 60,000 ms before the newest, measured on the steady clock
    // that defines the span.
    EXPECT_LT(log.monoAt(log.endSeq() - 1) - log.monoAt(span.firstSeq()), 60'000);
    EXPECT_TRUE(boxes.empty());
    // No temporary file may remain after a finished save, hidden ones included.
    EXPECT_EQ(QDir(folder.path()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList{});
}

// One way of saving onto a full disk; name appears in failure messages.
struct WindFullDiskCase
{
    const char* name;
    const char* choice; // an action, or cmdSaveMarks
    QString message;    // what the box starts with
};

TEST_F(WindWindow, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    startSensor(100);
    // 40,000 readings at one a second are over eleven hours, all within the day the log holds, so
    // saving them all takes several slices.
    fillLog(40'000, 1000, 0);
    frmWind* wind = openWind();
    ASSERT_NE(wind, nullptr);
    poll();
    ASSERT_TRUE(waitFor([&] { return wind->chosenSpan().directions().count() >= 5; }));
    click("cmdMark");
    stopPolling();
    ASSERT_EQ(control<QTableWidget>("tblMarks")->rowCount(), 1);

    for (const WindFullDiskCase& c : {
             WindFullDiskCase{"marks", "cmdSaveMarks", "标记未保存："},
             WindFullDiskCase{"the span's readings", "actSaveSpan", "读数未保存："},
             WindFullDiskCase{"every reading, in slices", "actSaveAll", "读数未保存："},
         }) {
        // A new folder for each case, so none depends on what the one before left on the disk.
        FullFolder full;
        if (!full.ok()) {
            GTEST_SKIP() << full.whyNot().toStdString();
        }
        savePath = QDir(full.path()).filePath("old.csv");
        const QByteArray old(40'000, 'o');
        {
            // The inner block closes the file, and so flushes the old content, before the disk is
            // filled.
            QFile file(savePath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        ASSERT_TRUE(full.fill());
        boxes.clear();
        // Emptied so that the check below cannot be met or spoiled by text from an earlier case.
        control<QLabel>("lblSaved")->clear();
        if (std::string_view(c.choice) == "cmdSaveMarks") {
            click("cmdSaveMarks");
        } else {
            choose(c.choice);
        }
        // Saving marks is over when the click returns, so for that case this passes at once.
        ASSERT_TRUE(waitFor([&] { return !wind->saving(); })) << c.name;
        ASSERT_EQ(boxes.size(), 1U) << c.name;
        EXPECT_EQ(boxes[0].text, c.message + savePath + "\n磁盘已满") << c.name;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_FALSE(text("lblSaved").contains("已保存")) << c.name;
        QFile file(savePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The old content must survive byte for byte, so a save may not replace the file until the
        // new content is completely written.
        EXPECT_EQ(file.readAll(), old) << c.name;
        EXPECT_EQ(full.entries(), QStringList{"old.csv"}) << c.name << ": nothing left behind";
    }
}

} // namespace

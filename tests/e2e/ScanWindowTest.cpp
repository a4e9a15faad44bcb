/*
 * Drives the window and its search dialog with keys and clicks, and checks what a scan of Modbus
 * addresses sends, lists and leaves behind. ScanDialogTest holds the dialog helpers; ScanWindow
 * adds a simulated sensor whose log is a second witness of the frames on the line, next to what
 * the screen shows. The order of setup matters: the device at COM4 and the port setting come
 * first, then the window that opens the port, then the dialog. The scan borrows the serial line
 * from the window, so several tests go on to use the window's own query or polling and compare
 * counters, traffic notes and heard frames.
 */
#include "console/TrafficFeed.h"
#include "console/WindowFixture.h"
#include "console/frmScan.h"

#include "PeerServer.h"
#include "SimulatedSensor.h"
#include "support/SensorRequests.h"

#include <QProgressBar>
#include <QTableWidget>

#include <map>

namespace {

using namespace console;

using namespace std::chrono_literals;

// The query of register 0 a scan sends to `station`.
std::string scanFrame(int station)
{
    // Function 3, register 0, one register: the same bytes as the window's own "单次" query with its
    // default fields, so a log holding both cannot tell them apart by content.
    const auto frame = rtu::queryFrame(static_cast<std::uint8_t>(station), 3, 0, 1);
    return rtu::requestText({frame.begin(), frame.end()});
}

// The window and its search dialog as the operator opens and fills it.
class ScanDialogTest : public WindowTest
{
protected:
    // Uses EXPECT, not ASSERT, because a fatal assertion can only return from a void function. The
    // null test comes first in the condition, so a missing dialog is reported rather than
    // dereferenced here; callers use the pointer as it is.
    frmScan* openScan()
    {
        click("cmdScan");
        auto* dialog = window->findChild<frmScan*>("frmScan");
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog != nullptr && dialog->isVisible());
        return dialog;
    }

    // Looks a child up by type and object name together. A miss is recorded with its name and
    // still returned as null, which the callers dereference, so the name must match the form.
    template <typename T> T* in(frmScan* dialog, const char* name) const
    {
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Clears each field and types into it key by key, so the edits get their text the way they do
    // from an operator. An empty value types nothing and leaves the field empty, which the ToEmpty
    // case relies on.
    void fill(frmScan* dialog, const QString& from, const QString& to, const QString& timeout)
    {
        // std::pair deduces const char* for the name. That gives the three pairs one type, as a
        // braced list in a range-for needs, although the literals differ in length.
        for (const auto& [name, value] : {std::pair{"txtFrom", from}, std::pair{"txtTo", to},
                                          std::pair{"txtTimeout", timeout}}) {
            auto* edit = in<QLineEdit>(dialog, name);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, value);
        }
    }

    // The click is delivered before this returns, so tests can look at scanning() or at a
    // refusal's message on the very next line.
    void press(frmScan* dialog, const char* name)
    {
        QTest::mouseClick(in<QPushButton>(dialog, name), Qt::LeftButton);
    }

    // The stations listed, in order.
    std::vector<int> found(frmScan* dialog) const
    {
        // Column 0 holds the station, column 1 its direction or a remark, column 2 the reply time
        // in ms. Text that is no number turns into 0, which no expected list contains.
        std::vector<int> stations;
        auto* list = in<QTableWidget>(dialog, "lstFound");
        for (int row = 0; row < list->rowCount(); ++row) {
            stations.push_back(list->item(row, 0)->text().toInt());
        }
        return stations;
    }
};

// The window on COM4 with simulated sensors at stations 2 and 5 of the same
// line.
class ScanWindow : public ScanDialogTest
{
protected:
    // The sensor has to be there before openWindow(), which opens the port named in the settings.
    // If the port is not open, the fatal assertion keeps the test body from running. Direction
    // 1800 is in tenths of a degree and reads "180.0" on screen.
    void SetUp() override
    {
        sim::SensorOptions options;
        options.address = 2;
        options.moreStations = {5};
        options.direction = 1800;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    // Only the queries a station acted on: after a scan of 1 to 8 these are the ones to 2 and 5,
    // while heardFrames() has all eight.
    std::vector<std::string> requests() const { return requestsActedOn(*sensor); }

    // Every frame the sensors heard, acted on or not, as hex text.
    std::vector<std::string> heardFrames() const
    {
        // Takes requests and ignored frames in the order of the log and leaves the sensor's own
        // replies out, so the size is the number of frames sent to it.
        std::vector<std::string> seen;
        for (const auto& entry : sensor->log()) {
            if (entry.kind == sim::Exchange::Kind::Request ||
                entry.kind == sim::Exchange::Kind::Ignored) {
                seen.push_back(rtu::requestText(entry.bytes));
            }
        }
        return seen;
    }
    std::size_t heard() const { return heardFrames().size(); }

    // The window's own "单次" gets its answer: the line is the window's again.
    void expectWindowOwnsTheLine(const char* station)
    {
        EXPECT_TRUE(window->comm().PortOpen());
        EXPECT_FALSE(window->comm().lineReleased());
        // Puts the shown value back to 0, or a "180.0" left by an earlier call would satisfy the
        // wait below before any new answer came.
        control<QLineEdit>("txtValue_0")->setText("0");
        type("txtStationID", station);
        click("comDoOnce");
        EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, 3000))
            << "no answer through the window";
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    }

    // One object plays both stations and keeps one log for them, which gives the order of frames
    // across stations.
    std::unique_ptr<sim::SimulatedSensor> sensor;
};

TEST_F(ScanWindow, FindsTheTwoStationsOnTheLineAndNothingElse)
{
    frmScan* dialog = openScan();
    // Six of the eight addresses are silent and cost 200 ms each, about 1.2 s in all, well within
    // the 5 s allowed below.
    fill(dialog, "1", "8", "200");
    press(dialog, "cmdStart");
    EXPECT_TRUE(dialog->scanning());
    EXPECT_TRUE(window->comm().lineReleased()) << "the scan holds the line";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 5000));

    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
    auto* list = in<QTableWidget>(dialog, "lstFound");
    for (int row = 0; row < list->rowCount(); ++row) {
        EXPECT_EQ(list->item(row, 1)->text(), "180.0");
        bool isNumber = false;
        const double replyMs = list->item(row, 2)->text().toDouble(&isNumber);
        EXPECT_TRUE(isNumber && replyMs >= 0 && replyMs <= 210)
            << list->item(row, 2)->text().toStdString();
    }
    // The full list of queries, silent stations included. Comparing whole vectors catches a
    // repeated, skipped or reordered address at once.
    std::vector<std::string> expected;
    for (int station = 1; station <= 8; ++station) {
        expected.push_back(scanFrame(station));
    }
    EXPECT_EQ(heardFrames(), expected) << "each station asked once, in order";
    EXPECT_EQ(requests(), (std::vector<std::string>{scanFrame(2), scanFrame(5)}));
    EXPECT_EQ(in<QProgressBar>(dialog, "prgScan")->value(), 8);
    EXPECT_TRUE(in<QLabel>(dialog, "lblAsking")->text().startsWith("搜索完成"));
    EXPECT_TRUE(boxes.empty());

    // Double-clicking station 5 makes it the window's station.
    const QRect cell = list->visualItemRect(list->item(1, 0));
    // A double click is a click and then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    // Row 1 is station 5. Both the query field and the first setting field must take the number
    // over.
    EXPECT_EQ(text("txtStationID"), "5");
    EXPECT_EQ(text("txtSetID_0"), "5");
    dialog->close();
    // The scan's query to station 5 is still in the log and equals the window's own, so without
    // clearing it the wait below would end at once and prove nothing.
    sensor->clearLog();
    click("comDoOnce");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests().empty(); }, 3000));
    EXPECT_EQ(requests(), std::vector<std::string>{scanFrame(5)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, 3000));
}

// Between the notes of the handover, the search's requests and the stations'
// replies are rows of the line monitor like the window's own, each reply
// paired with its request and every silent station's request unanswered.
TEST_F(ScanWindow, TheSearchsFramesAreRowsOfTheLineMonitor)
{
    frmScan* dialog = openScan();
    fill(dialog, "1", "6", "200");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 5000));
    ASSERT_EQ(found(dialog), (std::vector<int>{2, 5}));

    const traffic::TrafficLog& record = window->traffic().log();
    std::vector<std::string> rows;
    std::map<int, std::uint64_t> requestOf; // station -> its request's row
    // The record is a half-open range of sequence numbers: endSeq() is one past the last entry.
    for (auto seq = record.firstSeq(); seq < record.endSeq(); ++seq) {
        const traffic::Entry& entry = record.entry(seq);
        const traffic::RowText row = record.row(seq);
        // A note carries text instead of a frame, so it must be set aside before the first byte is
        // read as a station.
        if (entry.kind == traffic::Entry::Kind::Note) {
            rows.push_back(row.meaning);
            continue;
        }
        EXPECT_FALSE(row.meaning.empty()) << row.hex;
        rows.push_back(row.direction + " " + rtu::requestText(entry.bytes));
        // An RTU frame starts with the station address in both directions, which lets a reply be
        // matched to the request kept for that station.
        const int station = entry.bytes.at(0);
        if (entry.kind == traffic::Entry::Kind::Request) {
            requestOf[station] = seq;
            // Stations 1, 3 and 4 must be marked unanswered. Station 6 is silent too, but it is
            // the last one asked, and its entry is expected without the mark.
            EXPECT_EQ(entry.unanswered, station != 2 && station != 5 && station != 6)
                << "station " << station;
        } else {
            EXPECT_EQ(entry.request, requestOf[station]) << "paired with its request";
            EXPECT_GE(entry.replyNs, 0);
        }
    }
    // The reply bytes come from the sensor's own log, so the monitor is compared with what was
    // really sent. The prefix matches the direction text put before each row above.
    const std::vector<std::string> replies = [&] {
        std::vector<std::string> frames;
        for (const auto& entry : sensor->log()) {
            if (entry.kind == sim::Exchange::Kind::Reply) {
                frames.push_back("接收 " + rtu::requestText(entry.bytes));
            }
        }
        return frames;
    }();
    // Fatal, because replies[0] and replies[1] are indexed next. The full record is ten rows: two
    // notes, six requests and two replies.
    ASSERT_EQ(replies.size(), 2U);
    EXPECT_EQ(rows,
              (std::vector<std::string>{"线路交给“搜索设备”", "发送 " + scanFrame(1),
                                        "发送 " + scanFrame(2), replies[0], "发送 " + scanFrame(3),
                                        "发送 " + scanFrame(4), "发送 " + scanFrame(5), replies[1],
                                        "发送 " + scanFrame(6), "“搜索设备”交还线路"}));
}

TEST_F(ScanWindow, ListsADamagedAnswerAsSomeoneThereAndNamesIt)
{
    // Set before the scan starts. Bytes that fail the CRC still show that a device is there, so
    // both stations must be listed.
    sensor->setFault({sim::Fault::BadCrc, 1});
    frmScan* dialog = openScan();
    fill(dialog, "1", "6", "200");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 5000));
    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
    auto* list = in<QTableWidget>(dialog, "lstFound");
    for (int row = 0; row < list->rowCount(); ++row) {
        // The remark stands in the direction's column, as a damaged frame gives no value to show.
        EXPECT_EQ(list->item(row, 1)->text(), "应答损坏（CRC 错误或不完整）");
    }
}

TEST_F(ScanWindow, PollingOnBeforeGoesOnAfterWithItsCountsConsistent)
{
    // Function 4, so the polls tell apart from the scan's queries.
    type("txtStationID", "2");
    type("txtFunID", "4");
    type("txtTimerSet", "100");
    click("cmdOneM");
    // Equal counters mean that every poll sent so far has had its reply. Reading the count at such
    // a moment keeps an answer still under way out of the comparison with the count after the
    // scan.
    const auto settled = [&] { return text("lblErrCounter") == text("lblCounter"); };
    // The counter starts at 1, so 4 means three polls sent.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return text("lblCounter").toInt() >= 4 && settled(); }, 3000));
    const int before = text("lblCounter").toInt();

    frmScan* dialog = openScan();
    fill(dialog, "1", "6", "200");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 5000));
    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
    EXPECT_EQ(text("lblCounter").toInt(), before) << "no poll while scanning";
    // The window's traffic record says where the line went meanwhile.
    std::vector<std::string> notes;
    // A note's bytes are its text, so they are turned into a string directly.
    const auto& record = window->traffic().log();
    for (auto seq = record.firstSeq(); seq < record.endSeq(); ++seq) {
        if (record.entry(seq).kind == traffic::Entry::Kind::Note) {
            const auto& note = record.entry(seq).bytes;
            notes.emplace_back(note.begin(), note.end());
        }
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"线路交给“搜索设备”", "“搜索设备”交还线路"}));

    // "循环" is not clicked again: three further polls show that the polling resumed by itself once
    // the line was given back.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return text("lblCounter").toInt() >= before + 3 && settled(); }, 3000));
    dialog->close();
    click("cmdStopOnce");
    const std::string poll = [] {
        const auto frame = rtu::queryFrame(2, 4, 0, 1);
        return rtu::requestText({frame.begin(), frame.end()});
    }();
    std::size_t polls = 0;
    std::size_t scanned = 0;
    // Starts from zero on each call, because the wait below calls it again and again over the
    // whole log.
    const auto count = [&] {
        polls = 0;
        scanned = 0;
        for (const auto& request : requests()) {
            polls += request == poll;
            scanned += request != poll;
        }
    };
    // "循环" starts both counters at 1; each poll adds a request, each reply
    // an event. A poll sent just before the stop is still on its way.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            count();
            return text("lblCounter").toInt() - 1 == static_cast<int>(polls) && settled();
        },
        3000));
    // Repeats the awaited condition so that a failure prints both numbers; the wait alone would
    // only say false.
    EXPECT_EQ(text("lblCounter").toInt() - 1, static_cast<int>(polls));
    EXPECT_EQ(text("lblErrCounter"), text("lblCounter"));
    // requests() leaves out the queries to the four silent stations, so of the six sent only those
    // to 2 and 5 remain.
    EXPECT_EQ(scanned, 2u) << "the scan's answered queries, and nothing else";
    EXPECT_TRUE(boxes.empty());
}

// The cable pulled while the search holds the line and the window was
// polling, and plugged in again: the search ends and says why, in the
// window's words, and nothing else is said; its message closes itself once
// the line is back; the window finds the line again and polls on, counting
// only the polls that went out; the line monitor has the loss and the return.
TEST_F(ScanWindow, ALineLostDuringTheSearchComesBackToTheWindowAndPollingGoesOn)
{
    // Function 4, so the polls tell apart from the search's queries.
    type("txtStationID", "2");
    type("txtFunID", "4");
    type("txtTimerSet", "50");
    click("cmdOneM");
    const std::string poll = [] {
        const auto frame = rtu::queryFrame(2, 4, 0, 1);
        return rtu::requestText({frame.begin(), frame.end()});
    }();
    const auto polls = [&] {
        // heardFrames() returns a new vector each time, so begin() and end() have to come from one
        // kept copy.
        const auto heard = heardFrames();
        return static_cast<int>(std::count(heard.begin(), heard.end(), poll));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= 3; }, 3000));

    frmScan* dialog = openScan();
    // The whole address range keeps the search busy: after station 5 there are 242 silent
    // addresses at 200 ms, some 48 s, so the line is lost in the middle of it.
    fill(dialog, "1", "247", "200");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return found(dialog).size() == 2; }, 5000));
    // Read while the search holds the line and the polls are paused, so any higher count later
    // comes from after the line's return.
    const int pollsBefore = polls();
    std::chrono::steady_clock::time_point back{};
    bool closedByTheTool = false;
    // Runs at the moment the message is shown, and so sees the state in between: the search over,
    // the line handed back, the port closed. The failing ASSERT inside would leave only this
    // function; closedByTheTool then stays false and the test stops at the wait for it.
    onBox = [&](const frmMain::MessageBoxRequest& box) {
        EXPECT_FALSE(dialog->scanning());
        EXPECT_FALSE(window->comm().lineReleased());
        EXPECT_FALSE(window->comm().PortOpen()) << "the device is gone";
        EXPECT_EQ(window->frontLamp(), "imgNotConnected");
        ASSERT_TRUE(box.toolClose) << "a message that closes itself";
        // The line returns while the message is still up, which is the condition for it to close
        // by itself.
        sensor->restoreLine();
        back = std::chrono::steady_clock::now();
        // Waiting here keeps the event loop turning inside the message, so the window can find the
        // line again meanwhile.
        closedByTheTool =
            QTest::qWaitFor([&] { return !box.toolClose || box.toolClose->done(); }, 10000);
    };
    sensor->dropLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedByTheTool; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() > pollsBefore; }, 10000));
    // Measured from the line's return, not from its loss. The wait above allows more than that, so
    // a slow recovery is reported as slow and not merely as missing.
    EXPECT_LE(std::chrono::steady_clock::now() - back, std::chrono::seconds(2))
        << "polling back within two seconds of the line's return";
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() >= pollsBefore + 3; }, 3000));
    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
    // The search counts the stations it has heard back about: its request
    // that failed on the lost line is none of them.
    const auto heard = heardFrames();
    // Whatever the sensor heard that is not a poll was sent by the search.
    const int scanned = static_cast<int>(heard.size()) -
                        static_cast<int>(std::count(heard.begin(), heard.end(), poll));
    const int asked = in<QProgressBar>(dialog, "prgScan")->value();
    // With seven search queries heard, the bar reads 6 if the seventh was cut off before its
    // outcome was known, and 7 if it was already settled.
    EXPECT_LE(asked, scanned);
    EXPECT_GE(asked, scanned - 1);
    // The number in the text is taken from the bar, so the two must agree.
    EXPECT_TRUE(
        in<QLabel>(dialog, "lblAsking")
            ->text()
            .startsWith(
                QStringLiteral("搜索中止：已询问 %1 / 247 个地址，找到 2 台设备").arg(asked)));

    ASSERT_EQ(boxes.size(), 1u) << "the search told of the loss; the window says nothing more";
    const QString told = boxes.front().text;
    EXPECT_TRUE(told.startsWith("串口出错，搜索中止：")) << told.toStdString();
    EXPECT_TRUE(told.contains("设备不存在或已断开")) << told.toStdString();
    EXPECT_TRUE(window->linkState().CommReady);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frontLamp() != "imgNotConnected"; }, 3000));

    // Only the polls that went out were counted.
    dialog->close();
    click("cmdStopOnce");
    // Three polls before the loss and three after it make a counter of 7. A poll counted while the
    // line was gone would make the left side too large for good, and the wait would run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("lblCounter").toInt() - 1 == polls(); }, 3000))
        << text("lblCounter").toStdString() << " counted, " << polls() << " heard";

    std::vector<std::string> notes;
    const auto& record = window->traffic().log();
    for (auto seq = record.firstSeq(); seq < record.endSeq(); ++seq) {
        if (record.entry(seq).kind == traffic::Entry::Kind::Note) {
            notes.push_back(record.row(seq).meaning);
        }
    }
    // Fatal, because four notes are indexed below. Their order matters: the search hands the line
    // back first, and only then does the window note the loss.
    ASSERT_EQ(notes.size(), 4U);
    EXPECT_EQ(notes[0], "线路交给“搜索设备”");
    EXPECT_EQ(notes[1], "“搜索设备”交还线路");
    EXPECT_TRUE(notes[2].starts_with("线路中断")) << notes[2];
    EXPECT_TRUE(notes[3].starts_with("线路恢复")) << notes[3];
}

// Stopping and closing both end the scan at once with what it has found, and
// the window has its line back.
struct Ending
{
    // Becomes the end of the test's name, so it may hold only letters and digits.
    const char* name;
    // Ends the search and also checks whether the dialog stays visible, which differs between the
    // endings.
    std::function<void(frmScan*)> end;
};

class ScanEnding : public ScanWindow, public ::testing::WithParamInterface<Ending>
{
};

TEST_P(ScanEnding, KeepsWhatWasFoundAndGivesTheLineBack)
{
    frmScan* dialog = openScan();
    // Up to 247 the search cannot finish by itself during the test, so its end is due to the
    // action under test.
    fill(dialog, "1", "247", "200");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return found(dialog).size() == 2; }, 5000));
    GetParam().end(dialog);
    // Checked without a wait: the ending has to take effect before the call returns.
    EXPECT_FALSE(dialog->scanning());
    EXPECT_FALSE(window->comm().lineReleased());
    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
    // Closes the dialog after "Stop", which leaves it open; after the other two it is hidden
    // already.
    dialog->close();

    // The window's own query goes out after whatever the search sent before
    // its end, and a second one right after it: nothing of the search's comes
    // before the first is heard or between the two.
    expectWindowOwnsTheLine("5");
    const std::vector<std::string> first = heardFrames();
    ASSERT_FALSE(first.empty());
    // The last frame heard is the window's own query, so the rest are the search's. With six from
    // the search, the first list has 7 frames and the second must have 8.
    const std::size_t asked = first.size() - 1;
    EXPECT_LT(asked, 247u);
    EXPECT_LE(in<QProgressBar>(dialog, "prgScan")->value(), static_cast<int>(asked));
    expectWindowOwnsTheLine("5");
    const std::vector<std::string> second = heardFrames();
    EXPECT_EQ(second.size(), asked + 2) << "only the window's queries after the end";
    EXPECT_EQ(second.back(), first.back());

    // Opened again, the dialog still lists them.
    dialog = openScan();
    EXPECT_EQ(found(dialog), (std::vector<int>{2, 5}));
}

// The endings look the button up themselves, because the fixture's helpers are members and cannot
// be reached from these free lambdas.
INSTANTIATE_TEST_SUITE_P(
    MidScan, ScanEnding,
    ::testing::Values(Ending{"Stop",
                             [](frmScan* dialog) {
                                 QTest::mouseClick(dialog->findChild<QPushButton*>("cmdStop"),
                                                   Qt::LeftButton);
                                 EXPECT_TRUE(dialog->isVisible());
                             }},
                      Ending{"Escape",
                             [](frmScan* dialog) {
                                 QTest::keyClick(dialog, Qt::Key_Escape);
                                 EXPECT_FALSE(dialog->isVisible());
                             }},
                      Ending{"Close",
                             [](frmScan* dialog) {
                                 dialog->close();
                                 EXPECT_FALSE(dialog->isVisible());
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// The three inputs are text, not numbers, so that values which do not parse can be typed too.
// message is the complete text of the one box expected.
struct RefusalCase
{
    const char* name;
    const char* from;
    const char* to;
    const char* timeout;
    const char* message;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ScanRefusal : public ScanWindow, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ScanRefusal, SaysWhatIsWrongAndSendsNothing)
{
    const RefusalCase& c = GetParam();
    frmScan* dialog = openScan();
    fill(dialog, QString::fromUtf8(c.from), QString::fromUtf8(c.to), QString::fromUtf8(c.timeout));
    press(dialog, "cmdStart");
    // The fields are checked within the click itself, so no wait is needed before looking at the
    // result.
    EXPECT_FALSE(dialog->scanning());
    EXPECT_EQ(messages(), std::vector<QString>{QString::fromUtf8(c.message)});
    EXPECT_EQ(boxes.front().title, "WX7140D风向传感器工具软件");
    EXPECT_FALSE(window->comm().lineReleased());
    EXPECT_TRUE(window->comm().PortOpen());
    // Had the search sent anything, it would be heard before the window's
    // own query.
    boxes.clear();
    // The helper demands that no box is open, which is why the expected refusal is cleared first.
    expectWindowOwnsTheLine("5");
    EXPECT_EQ(heard(), 1u);
}

// Each row has one fault and otherwise valid fields, so the message can have only one cause. The
// numbers sit just outside the limits: 0 and 248 around 1 to 247, 19 and 5001 around 20 to 5000.
// In FromAboveTo both addresses are valid and only their order is wrong.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanRefusal,
    ::testing::Values(
        RefusalCase{"FromZero", "0", "35", "100", "起始设备地址有误，应该为1-247的整数!"},
        RefusalCase{"FromNotANumber", "abc", "35", "100", "起始设备地址有误，应该为1-247的整数!"},
        RefusalCase{"FromFraction", "1.5", "35", "100", "起始设备地址有误，应该为1-247的整数!"},
        RefusalCase{"ToPast247", "1", "248", "100", "结束设备地址有误，应该为1-247的整数!"},
        RefusalCase{"ToEmpty", "1", "", "100", "结束设备地址有误，应该为1-247的整数!"},
        RefusalCase{"FromAboveTo", "36", "35", "100", "起始设备地址不能大于结束设备地址!"},
        RefusalCase{"TimeoutBelow20", "1", "35", "19", "超时时间有误，应该为20-5000的整数(毫秒)!"},
        RefusalCase{"TimeoutAbove5000", "1", "35", "5001",
                    "超时时间有误，应该为20-5000的整数(毫秒)!"},
        RefusalCase{"TimeoutWithItsUnit", "1", "35", "100ms",
                    "超时时间有误，应该为20-5000的整数(毫秒)!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanDialogTest, FindsAStationServedByAModbusServerOfOthers)
{
    // Where the server cannot run, the test is skipped with the reason instead of failing.
    if (const auto why = PeerServer::unavailable()) {
        GTEST_SKIP() << *why;
    }
    // Takes the simulated sensor's place at COM4 in the folder, and like it must exist before the
    // window opens the port.
    PeerServer server(QDir(folder.path()).filePath("COM4").toStdString(),
                      {.station = 7, .direction = 2345});
    writeCommSet("4,9600\r\n");
    openWindow();
    ASSERT_TRUE(window->comm().PortOpen());
    frmScan* dialog = openScan();
    // Eight silent addresses at 300 ms take about 2.4 s of the 10 s allowed.
    fill(dialog, "1", "9", "300");
    press(dialog, "cmdStart");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->scanning(); }, 10000));
    EXPECT_EQ(found(dialog), std::vector<int>{7}) << server.output();
    auto* list = in<QTableWidget>(dialog, "lstFound");
    // Fatal, because the row is read next and item() gives null for a row that is not there.
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 1)->text(), "234.5");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ScanDialogTest, PortThatCannotOpenIsNamedAndTheWindowStaysAsItWas)
{
    // COM4 of the folder leads to a device that is gone.
    writeCommSet("4,9600\r\n");
    // Nothing creates "gone", so the link exists under the port's name but opening it fails.
    QFile::link(QDir(folder.path()).filePath("gone"), QDir(folder.path()).filePath("COM4"));
    openWindow();
    ASSERT_FALSE(window->comm().PortOpen());
    frmScan* dialog = openScan();
    // The fields are left at the dialog's defaults, which have to be valid for the search to get
    // as far as opening the port.
    press(dialog, "cmdStart");
    EXPECT_FALSE(dialog->scanning());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.front().text.startsWith("打开串口出错："))
        << boxes.front().text.toStdString();
    EXPECT_TRUE(boxes.front().text.contains("COM4")) << "names the port";
    // The failed attempt must not leave the line marked as lent out, or the window would be kept
    // from its own port.
    EXPECT_FALSE(window->comm().lineReleased());
    EXPECT_FALSE(window->comm().PortOpen());
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
}

} // namespace

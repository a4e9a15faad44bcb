/*
 * Checks that the window gets back to work by itself when its serial line goes and returns, or
 * when the device is missing at the start and turns up later. One fixture starts with a live
 * sensor, drops its line and restores it with a new direction; the other creates the sensor only
 * in mid-test. Signal spies count losses and returns, while `boxes` shows what the operator was
 * told. The waits run the event loop, so the window's timers and its search for the line go on
 * during them.
 */
#include "FaultWatch.h"

#include "console/MessageTexts.h"
#include "console/TrafficFeed.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

// How soon after the line is back its replies must decode again: one look
// for the line (every 500 ms), then a poll and its reply.
constexpr int kBackWithinMs = 1500;

// The adapter is pulled (the sensor's pty closes, its COM4 link goes) and a
// fresh one appears at the same link: the window finds it by itself.
class LineRecovery : public SensorWindowTest
{
protected:
    void SetUp() override
    {
        // The sensor's direction is in tenths, so 1234 is shown as 123.4.
        startWith({.direction = 1234});
        // Attached once the window is open, so the counts cover only what happens to the line
        // during the test.
        lost = std::make_unique<QSignalSpy>(&window->comm(), &serial::MSComm::lineLost);
        regained = std::make_unique<QSignalSpy>(&window->comm(), &serial::MSComm::lineRegained);
    }

    // The spies listen to the window's serial component and go first; the base class then stops
    // polling before it drops the watch and the sensor.
    void TearDown() override
    {
        lost.reset();
        regained.reset();
        SensorWindowTest::TearDown();
    }

    QString lampTip(const char* lamp) const { return control<QLabel>(lamp)->toolTip(); }

    // The old 123.4 stays in the box during the loss, so only a new value proves a fresh reply.
    // The direction changes before the line returns, so that even the first reply carries 2345,
    // shown as 234.5.
    void plugBackIn()
    {
        sensor->setDirection(2345);
        sensor->restoreLine();
    }

    std::unique_ptr<QSignalSpy> lost;
    std::unique_ptr<QSignalSpy> regained;
};

TEST_F(LineRecovery, PollingGoesOnWithOneMessageForTheLoss)
{
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));

    sensor->dropLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kWaitMs));
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_TRUE(boxes[0].detail.contains("断开")) << boxes[0].detail.toStdString();
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
    EXPECT_TRUE(lampTip("imgNotConnected").contains("线路断开于"));
    ASSERT_EQ(lost->count(), 1);

    plugBackIn();
    // The short wait only records a failure if the return is late; the longer one below ends the
    // test if no new value comes at all.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "234.5"; }, kBackWithinMs))
        << "replies decode again soon after the line is back";
    ASSERT_TRUE(waitForText("txtValue_0", "234.5"));
    EXPECT_EQ(regained->count(), 1);
    EXPECT_EQ(boxes.size(), 1U) << "nothing is said on return";
    EXPECT_TRUE(window->linkState().CommReady);
    EXPECT_NE(window->frontLamp(), "imgNotConnected") << "green or yellow, as polls come and go";
    // Only one lamp is in front at a time, so all three are checked: the history must read the
    // same whichever is showing.
    for (const char* lamp : {"imgNotConnected", "ImgYellow", "imgConnected"}) {
        EXPECT_TRUE(lampTip(lamp).startsWith(MessageTexts::lampTip)) << lamp;
        EXPECT_TRUE(lampTip(lamp).contains("线路断开于")) << lamp;
        EXPECT_TRUE(lampTip(lamp).contains("线路恢复于")) << lamp;
    }
    // Lets five more replies through, so the box count below also covers polling that has settled
    // again.
    const std::size_t before = replies(sensor->log());
    ASSERT_TRUE(waitForLog([&](const auto& log) { return replies(log) >= before + 5; }));
    EXPECT_EQ(boxes.size(), 1U);

    // The line monitor says when the line went and came back, in order.
    std::vector<std::string> notes;
    // Sequence numbers run from firstSeq() up to, but not including, endSeq(). Ordinary traffic is
    // skipped, which leaves just the notes on the line.
    const traffic::TrafficLog& record = window->traffic().log();
    for (std::uint64_t seq = record.firstSeq(); seq < record.endSeq(); ++seq) {
        if (record.entry(seq).kind == traffic::Entry::Kind::Note) {
            notes.push_back(record.row(seq).meaning);
        }
    }
    ASSERT_EQ(notes.size(), 2U);
    EXPECT_TRUE(notes[0].starts_with("线路中断")) << notes[0];
    EXPECT_TRUE(notes[1].starts_with("线路恢复")) << notes[1];
}

TEST_F(LineRecovery, WithPollingOffTheNextQueryIsAnsweredAgain)
{
    click("comDoOnce");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));

    sensor->dropLine();
    // Nothing is being sent at this point, so the window has to notice the loss without the help
    // of a failed command.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost->count() == 1; }, kWaitMs));
    EXPECT_TRUE(boxes.empty()) << "no command, no message";
    click("comDoOnce");
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_TRUE(boxes[0].detail.contains("断开"));

    plugBackIn();
    EXPECT_TRUE(QTest::qWaitFor([&] { return regained->count() == 1; }, kBackWithinMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return regained->count() == 1; }, kWaitMs));
    EXPECT_TRUE(window->comm().PortOpen());
    // An open port alone does not change the lamp, which waits for proof that the sensor answers.
    EXPECT_EQ(window->frontLamp(), "imgNotConnected") << "green only on the next reply";

    click("comDoOnce");
    ASSERT_TRUE(waitForText("txtValue_0", "234.5"));
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_EQ(boxes.size(), 1U);
}

// The line comes back while the loss's message box is still open, and nobody
// clicks it: it closes itself, and polling goes on.
TEST_F(LineRecovery, BackWhileTheMessageIsLeftOpen)
{
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));
    bool closedByTheTool = false;
    // Runs while the message box counts as open and never answers it, like an operator who is
    // away. Waiting in here keeps the event loop going, so the line can be found again behind the
    // box. If the assertion returns early, `closedByTheTool` stays false.
    onBox = [&](const frmMain::MessageBoxRequest& box) {
        ASSERT_TRUE(box.toolClose) << "a message that closes itself";
        plugBackIn();
        closedByTheTool =
            QTest::qWaitFor([&] { return !box.toolClose || box.toolClose->done(); }, kWaitMs);
    };
    sensor->dropLine();
    ASSERT_TRUE(waitForText("txtValue_0", "234.5"));
    EXPECT_TRUE(closedByTheTool);
    EXPECT_EQ(boxes.size(), 1U);
    EXPECT_EQ(regained->count(), 1);
    EXPECT_TRUE(window->linkState().CommReady);
    EXPECT_TRUE(lampTip("imgConnected").contains("线路恢复于"));
}

// Started with COM4's device missing, the sensor plugged in later: the
// window opens the port by itself, without the port being picked again.
class PortAppearing : public SensorWindowTest
{
protected:
    // Does not use startWith(), which would create the sensor before the window opens. `watch`
    // therefore stays null, and so does `sensor` until plugIn(); the base class's TearDown()
    // accepts both.
    void SetUp() override
    {
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_FALSE(window->comm().PortOpen());
        ASSERT_TRUE(window->comm().watchingForMissingDevice());
    }

    void plugIn()
    {
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4,
                                                        sim::SensorOptions{.direction = 1234});
    }
};

TEST_F(PortAppearing, ASingleQueryIsAnsweredOnceTheDeviceIsThere)
{
    click("comDoOnce");
    ASSERT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_TRUE(boxes[0].detail.contains("设备不存在")) << boxes[0].detail.toStdString();
    EXPECT_TRUE(boxes[0].detail.endsWith("设备接上后自动打开。")) << boxes[0].detail.toStdString();

    plugIn();
    // The second query must wait for the open port; sent too early, it would bring another message
    // and break the count of one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().PortOpen(); }, kWaitMs));
    click("comDoOnce");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(control<QLabel>("imgConnected")->toolTip().contains("设备接上于"));
}

TEST_F(PortAppearing, PollingHeldByTheMissingDeviceGoesOn)
{
    // The device is plugged in while the message about the missing port is still open. Polling is
    // started just once, below, so the reading that follows shows that it was held and not
    // cancelled.
    onBox = [&](const frmMain::MessageBoxRequest& box) {
        ASSERT_TRUE(box.toolClose);
        plugIn();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !box.toolClose || box.toolClose->done(); }, kWaitMs));
    };
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));
    EXPECT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(window->linkState().CommReady);
}

TEST_F(LineRecovery, PickingAnotherPortEndsTheWatch)
{
    sensor->dropLine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lost->count() == 1; }, kWaitMs));
    EXPECT_TRUE(window->comm().watchingForLine());
    // Index 4 is COM5, so the search for the lost COM4 must give way to one for a device that does
    // not exist yet.
    pick("Combo1", 4);
    EXPECT_TRUE(window->comm().watchingForMissingDevice()) << "COM5, which is not there yet";

    // COM4 comes back, and COM5 is plugged in: the window opens COM5.
    sensor->restoreLine();
    // COM4 is already back when COM5 appears, so a window still looking for its old line could
    // open the wrong port, which the port number and the `regained` count would show.
    PseudoTerminal& com5 = linkPort(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().PortOpen(); }, kWaitMs));
    EXPECT_EQ(window->comm().CommPort(), 5);
    // The rate read from comm.set for COM4 carries over to the newly chosen port.
    EXPECT_EQ(com5.lineRate(), 9600);
    EXPECT_EQ(regained->count(), 0) << "COM4 stays closed: the operator chose COM5";
}

} // namespace

/*
 * Drives the main window by typing and clicking while the test plays the sensor at the other end
 * of a pseudo-terminal. A click or a timer tick sends a request, the test reads it and writes a
 * reply, and the window's texts, lamp and counters show what was made of it. Replies arrive
 * through the event loop, so the tests wait for a text to change before checking the rest. Message
 * boxes are collected instead of being answered by hand.
 */
#include "WindowFixture.h"

#include "console/MessageTexts.h"

#include <QTimer>

namespace {

using MeasurementTest = WindowOnLine;

TEST_F(MeasurementTest, SingleQueryShowsTheWindDirection)
{
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "01 03 00 00 00 01 84 0A ");
    EXPECT_EQ(text("txtCommand"), "01 03 00 00 00 01 84 0A ");
    EXPECT_EQ(window->frontLamp(), "ImgYellow");
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::Measurement);
    // One register makes a reply of 7 bytes: address, function, byte count, two data bytes and two
    // of CRC. The receive threshold is the same number, so the receive event waits for the whole
    // reply.
    EXPECT_EQ(window->linkState().ReplyLen, 7);
    EXPECT_EQ(window->comm().RThreshold(), 7);

    // The reply in two pieces: nothing is decoded before all of it is in.
    answer("01 03 02 ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().InBufferCount() == 3; }, 2000));
    // Three bytes in the buffer do not yet prove that no event is pending, so queued calls are run
    // before the counter is checked.
    ASSERT_TRUE(runQueuedCalls()); // a receive event raised for them would be in
    EXPECT_EQ(text("lblErrCounter"), "0");
    answer("07 08 BB B2 ");
    ASSERT_TRUE(waitForText("txtValue_0", "180.0"));
    EXPECT_EQ(text("txtState"), " 01 03 02 07 08 BB B2");
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_EQ(text("lblErrCounter"), "1");
    EXPECT_TRUE(boxes.empty());
}

// Two registers make nine bytes, yet the event counter goes up by two for the one reply. The first
// value, 0x0708 or 1800, is shown in tenths as 180.0; the second, 0x0064, is shown whole as 100.
TEST_F(MeasurementTest, TwoRegistersFillBothBoxesAndCountTwice)
{
    type("txtStationID", "2");
    type("txtDataLength", "2");
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 02 C4 38 ");
    answer("02 03 04 07 08 00 64 48 6E ");
    ASSERT_TRUE(waitForText("txtValue_1", "100"));
    EXPECT_EQ(text("txtValue_0"), "180.0");
    EXPECT_EQ(text("lblErrCounter"), "2");
}

TEST_F(MeasurementTest, CorruptedReplyIsShownButNeverDecoded)
{
    click("comDoOnce");
    // Eight bytes at three characters each, two digits and a space, make 24. The request has to be
    // out before the reply is written.
    ASSERT_EQ(received(*line, 8).size(), 24U);
    // The CRC belongs to data 07 08, but the data says 07 09, so the check fails.
    answer("01 03 02 07 09 BB B2 ");
    ASSERT_TRUE(waitForText("txtState", " 01 03 02 07 09 BB B2"));
    EXPECT_EQ(text("txtValue_0"), "0");
    EXPECT_EQ(text("lblErrCounter"), "1") << "the event still counts";
    EXPECT_EQ(window->frontLamp(), "ImgYellow") << "the lamp stays as it was";
}

TEST_F(MeasurementTest, RefusedQueryChangesNothingOfTheExchange)
{
    type("txtDataLength", "25");
    click("comDoOnce");
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::lengthRange});
    EXPECT_EQ(boxes[0].title, MessageTexts::appTitle);
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::None);
    // The expected length keeps its earlier value 11; a query for 25 registers would have set 5 +
    // 2 x 25 = 55.
    EXPECT_EQ(window->linkState().ReplyLen, 11);
    EXPECT_EQ(text("txtCommand"), "");
    // Had the refused query sent anything, it would come before this one.
    type("txtDataLength", "1");
    // The line keeps its order, so the first eight bytes read would be the refused request, had
    // there been one.
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "01 03 00 00 00 01 84 0A ");
}

TEST_F(MeasurementTest, VanishedLineIsReportedOnceByTheNextQuery)
{
    line->closeMaster();
    // The loss has to be noticed before the click; otherwise the query could still find the port
    // open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("lblErrCounter") == "1"; }, 3000))
        << "the line event is counted";
    EXPECT_FALSE(window->comm().PortOpen());
    click("comDoOnce");
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
    EXPECT_FALSE(window->linkState().CommReady);
    EXPECT_EQ(text("txtCommand"), "") << "nothing was built";
}

TEST_F(MeasurementTest, PollingIntervalIsCheckedAndCountersRestart)
{
    auto* timer = window->findChild<QTimer*>("Timer2");
    ASSERT_NE(timer, nullptr);
    // Each value is refused with its own box, but the click restarts both counters at 1 all the
    // same.
    for (const char* bad : {"49", "abc", "60001"}) {
        type("txtTimerSet", bad);
        click("cmdOneM");
        EXPECT_EQ(text("lblCounter"), "1");
        EXPECT_EQ(text("lblErrCounter"), "1");
        EXPECT_FALSE(timer->isActive()) << bad;
    }
    EXPECT_EQ(messages(), std::vector<QString>(3, MessageTexts::badInterval));

    type("txtTimerSet", "60000.6");
    click("cmdOneM");
    EXPECT_TRUE(timer->isActive());
    // 60000.6 is accepted although 60001 is not, and the timer gets it rounded to 60001.
    EXPECT_EQ(timer->interval(), 60001);
    click("cmdStopOnce");
    EXPECT_FALSE(timer->isActive());
}

TEST_F(MeasurementTest, PollingSendsEveryIntervalAndStops)
{
    type("txtTimerSet", "50");
    const auto pressed = std::chrono::steady_clock::now();
    click("cmdOneM");
    EXPECT_EQ(received(*line, 8), "01 03 00 00 00 01 84 0A ");
    // The limit is 5 ms below the interval, so a timer that fires slightly early still passes.
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(45))
        << "the first poll waits an interval";
    answer("01 03 02 07 08 BB B2 ");
    ASSERT_TRUE(waitForText("txtValue_0", "180.0"));
    // Both counters started at 1, so one request and one reply bring each to 2.
    EXPECT_EQ(text("lblErrCounter"), "2");
    EXPECT_EQ(text("lblCounter"), "2") << "events/requests after one exchange";

    // The request counter runs 1 .. 65536 and then starts again at 1.
    control<QLabel>("lblCounter")->setText("65536");
    // More polls may go out before the label is read, so a small number is accepted as a restart,
    // not just 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("lblCounter").toInt() < 100; }, 2000));

    click("cmdStopOnce");
    const QString counted = text("lblCounter");
    // Every poll counted went out: all of them are read here. The window's
    // next tick and a poll it held would be due within two intervals.
    const std::size_t sent = 8 * static_cast<std::size_t>(counted.toInt() - 1);
    const std::size_t polls = gather(*line, sent - 8, 3000).size() + 8;
    // A remainder would mean a request was cut off halfway.
    EXPECT_EQ(polls % 8, 0U);
    runTimersDueWithin(100);
    EXPECT_TRUE(line->read(1, std::chrono::milliseconds(0)).empty()) << "no request after stop";
    EXPECT_EQ(text("lblCounter"), counted);
}

TEST_F(MeasurementTest, BadCountIsResetByTheTickAndOneBoxShowsAtATime)
{
    // A tick that fails validation shows its box; ticks falling due while it
    // is open do nothing.
    int open = 0;
    // Holds the largest number of boxes open at the same moment; 2 would mean that a tick opened a
    // box over another.
    int deepest = 0;
    onBox = [&](const frmMain::MessageBoxRequest&) {
        deepest = std::max(deepest, ++open);
        // The box stays open while three ticks fall due.
        runTimersDueWithin(150);
        --open;
    };
    // Station and length are both bad: the length is put back to 1 by the tick, while the station
    // stays wrong and brings up a box again and again.
    type("txtStationID", "abc");
    type("txtDataLength", "x");
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() >= 2; }, 3000));
    click("cmdStopOnce");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(text("txtDataLength"), "1");
    EXPECT_EQ(boxes[0].text, MessageTexts::badStation);
}

// Uses the bare window fixture, because here the port must be missing when the window opens. The
// settings are therefore written before openWindow.
TEST_F(WindowTest, PollingHoldsWhileThePortIsClosedAndResumesOnSelection)
{
    writeCommSet("4,9600\r\n");
    openWindow(); // COM4 is not there yet: the link is marked ready, the port closed
    ASSERT_TRUE(window->linkState().CommReady);
    int ticks = 0;
    // A second receiver on the timer counts its ticks, including those on which the window does
    // nothing.
    QObject::connect(window->findChild<QTimer*>("Timer2"), &QTimer::timeout, window.get(),
                     [&] { ++ticks; });
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 2000));
    const int told = ticks;
    // Five further ticks with no new box show that polling is held quietly while the timer runs
    // on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= told + 5; }, 3000));
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen})
        << "only the first tick tells";
    EXPECT_FALSE(window->linkState().CommReady);
    const QString held = text("lblCounter");
    EXPECT_EQ(held, "1") << "the tick that found the port closed sent nothing, and counts nothing";

    PseudoTerminal& line = linkPort(4);
    // Rows count from 0, so row 3 is COM4, the port just linked. Choosing it makes the link ready,
    // and the timer, never stopped, sends at its next tick.
    pick("Combo1", 3);
    EXPECT_EQ(received(line, 8), "01 03 00 00 00 01 84 0A ") << "polling resumes by itself";
    click("cmdStopOnce");
}

} // namespace

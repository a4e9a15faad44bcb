/*
 * Runs the main window against the simulated sensor over a serial line and checks both ends: the
 * frames the sensor acted on and what the window shows. A test fills in the sensor options, calls
 * startSensor, which also opens the window, then types into fields and clicks buttons as a user
 * would. Replies arrive through the event loop, so results are awaited with waitFor before they
 * are compared. The sensor's own state shows whether a command took effect and was not merely
 * echoed.
 */
#include "console/WindowFixture.h"

#include "SimulatedSensor.h"
#include "support/SensorRequests.h"

namespace {

using namespace std::chrono_literals;

// The real window and the simulated sensor on COM4 of the program folder,
// both at 9600 baud unless a test says otherwise.
class WindowWithSensor : public WindowTest
{
protected:
    // The sensor is built from the options here, so they must be complete before the call.
    void startSensor(sim::SensorOptions options)
    {
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet("4,9600\r\n");
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    // Asks the sensor afresh on each call, so it can be used as a condition to wait on.
    std::vector<std::string> requests() const { return requestsActedOn(*sensor); }

    bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 3000); }

    std::unique_ptr<sim::SimulatedSensor> sensor;
};

// One button with its input, the frame it must send and the display that must follow.
struct CommandCase
{
    // Becomes part of the test's name, so it must be unique and free of spaces.
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* button;
    // Hex bytes, each followed by a space, the last one too. The final two are the checksum, so a
    // wrong byte anywhere in the frame shows.
    const char* request;
    // Controls with the text they must come to show; each is waited for, as the reply arrives
    // later.
    std::vector<std::pair<const char*, const char*>> shown;
    const char* lamp;
};

class EveryCommand : public WindowWithSensor, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(EveryCommand, PutsItsFrameOnTheLineAndShowsTheAnswer)
{
    sim::SensorOptions options;
    options.direction = 1800;
    startSensor(options);
    const CommandCase& c = GetParam();
    for (const auto& [field, value] : c.typed) {
        type(field, value);
    }
    click(c.button);
    ASSERT_TRUE(waitFor([&] { return !requests().empty(); }));
    // The whole list is compared, so a second frame sent by the same click would fail as well.
    EXPECT_EQ(requests(), std::vector<std::string>{c.request});
    EXPECT_EQ(text("txtCommand").toStdString(), c.request);
    for (const auto& [control, expected] : c.shown) {
        EXPECT_TRUE(waitFor([&] { return text(control) == QString::fromUtf8(expected); }))
            << control << " shows " << text(control).toStdString() << ", not " << expected;
    }
    // The lamp is read only after the reply is on display; earlier it could still show the state
    // before the answer.
    ASSERT_TRUE(waitFor([&] { return !text("txtState").isEmpty(); }));
    EXPECT_EQ(window->frontLamp(), c.lamp);
}

// The sensor's 1800 is shown as 180.0. In the parameter write, 05 DC is 1500, the typed value. The
// address read starts with 9 in both boxes, so the 1 found there afterwards must come from the
// reply.
INSTANTIATE_TEST_SUITE_P(
    AgainstTheSimulatedSensor, EveryCommand,
    ::testing::Values(CommandCase{"SingleQuery",
                                  {},
                                  "comDoOnce",
                                  "01 03 00 00 00 01 84 0A ",
                                  {{"txtValue_0", "180.0"}, {"lblErrCounter", "1"}},
                                  "imgConnected"},
                      CommandCase{"TwoRegisters",
                                  {{"txtDataLength", "2"}},
                                  "comDoOnce",
                                  "01 03 00 00 00 02 C4 0B ",
                                  {{"txtValue_0", "180.0"}, {"lblErrCounter", "2"}},
                                  "imgConnected"},
                      CommandCase{"ParameterRead",
                                  {},
                                  "cmdREAD_4",
                                  "01 03 00 05 00 01 94 0B ",
                                  {{"txtsetValue_4", "1000"}},
                                  "imgConnected"},
                      CommandCase{"ParameterWrite",
                                  {{"txtsetValue_4", "1500"}},
                                  "cmdSet_4",
                                  "01 06 0A 05 05 DC 98 DA ",
                                  {{"txtState", " 01 06 0A 05 05 DC 98 DA"}},
                                  "imgConnected"},
                      CommandCase{"AddressRead",
                                  {{"txtSetID_0", "9"}, {"txtStationID", "9"}},
                                  "cmdReadAdd",
                                  "FA 25 02 00 00 01 99 FE ",
                                  {{"txtSetID_0", "1"}, {"txtStationID", "1"}},
                                  "imgConnected"}),
    [](const auto& info) { return std::string(info.param.name); });

// Paced at the wire speed, the echo of "设置" and "执行" raises its receive
// event at its sixth byte, as designed; the box shows all eight once they
// are in, and its tooltip means the whole echo.
TEST_F(WindowWithSensor, APacedEchoIsShownWhole)
{
    sim::SensorOptions options;
    options.pace = true;
    startSensor(options);
    // The address change comes last: afterwards the sensor answers as station 2.
    const std::pair<std::vector<std::pair<const char*, const char*>>, const char*> commands[] = {
        {{{"txtsetValue_4", "1500"}}, "cmdSet_4"},
        {{{"txtSetID_0", "1"}, {"txtSetID_1", "2"}}, "cmdChangeID"},
    };
    for (const auto& [typed, button] : commands) {
        for (const auto& [field, value] : typed) {
            type(field, value);
        }
        click(button);
        // The reply box puts a space before the bytes and none after, while the command box does
        // the reverse, hence the trimming.
        const QString echo = " " + text("txtCommand").trimmed();
        // The box may hold part of the echo at first, so the wait is for the whole text rather
        // than for any text.
        EXPECT_TRUE(waitFor([&] { return text("txtState") == echo; }))
            << button << ": " << text("txtState").toStdString();
        const QString tip = control<QPlainTextEdit>("txtState")->toolTip();
        EXPECT_TRUE(tip.contains("回显请求")) << tip.toStdString();
        EXPECT_FALSE(tip.contains("不完整")) << tip.toStdString();
    }
    // An echo only repeats the request; these values show that the sensor carried out both
    // commands.
    EXPECT_EQ(sensor->rangeCoefficient(), 1500);
    EXPECT_EQ(sensor->address(), 2);
    EXPECT_EQ(text("txtStationID"), "2");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WindowWithSensor, WrittenCoefficientReadsBack)
{
    startSensor({});
    type("txtsetValue_4", "1500");
    click("cmdSet_4");
    ASSERT_TRUE(waitFor([&] { return sensor->rangeCoefficient() == 1500; }));
    // The sensor takes the value before its reply is displayed, so the reply is awaited too,
    // before the next command uses the line.
    ASSERT_TRUE(waitFor([&] { return !text("txtState").isEmpty(); }));
    // Overwrites the typed 1500, so that seeing it again proves it was read from the sensor.
    type("txtsetValue_4", "0");
    click("cmdREAD_4");
    EXPECT_TRUE(waitFor([&] { return text("txtsetValue_4") == "1500"; }));
}

TEST_F(WindowWithSensor, AddressChangeThenQueryOfTheNewStation)
{
    sim::SensorOptions options;
    options.direction = 2705;
    startSensor(options);
    type("txtSetID_0", "1");
    type("txtSetID_1", "2");
    click("cmdChangeID");
    // The window moves both address boxes to the new station by itself, which the next query
    // relies on.
    ASSERT_TRUE(waitFor([&] { return text("txtSetID_0") == "2"; }));
    EXPECT_EQ(text("txtStationID"), "2");
    EXPECT_EQ(sensor->address(), 2);

    click("comDoOnce");
    ASSERT_TRUE(waitFor([&] { return text("txtValue_0") == "270.5"; }));
    // The first frame still goes to station 1 and carries the new address 2; the query after it
    // begins with 02.
    EXPECT_EQ(requests(),
              (std::vector<std::string>{"01 06 0B 00 00 02 0A 2F ", "02 03 00 00 00 01 84 39 "}));
}

TEST_F(WindowWithSensor, RateMismatchGetsNoReplyAndTheLampStaysYellow)
{
    sim::SensorOptions options;
    // The window opens the port at 9600, so the sensor cannot make out what it receives.
    options.lineRate = 19200;
    startSensor(options);
    click("comDoOnce");
    // Absence can be judged only after the request has reached the sensor, so the test waits for
    // its ignored entry first.
    ASSERT_TRUE(waitFor([&] {
        const auto log = sensor->log();
        return !log.empty() && log.back().kind == sim::Exchange::Kind::Ignored;
    }));
    const auto log = sensor->log();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const auto& entry) { return entry.kind == sim::Exchange::Kind::Reply; }),
        0)
        << "the sensor never answered, so nothing came back";
    EXPECT_EQ(window->frontLamp(), "ImgYellow");
    EXPECT_EQ(text("txtState"), "");
    EXPECT_EQ(text("lblErrCounter"), "0");

    // Setting the sensor's rate and saving it brings the answers.
    pick("Combo2", 3);
    click("cmdCom");
    // The same query as before, now at the matching rate, must light the connected lamp.
    click("comDoOnce");
    EXPECT_TRUE(waitFor([&] { return window->frontLamp() == "imgConnected"; }));
}

TEST_F(WindowWithSensor, PollingAt50msKeepsTheCountersInStep)
{
    startSensor({});
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitFor([&] { return requests().size() >= 15; }));
    click("cmdStopOnce");
    // A label reading 16 therefore means 15 requests.
    const int sent = text("lblCounter").toInt() - 1; // both counters start at 1
    // The last request may still be on its way when polling stops, so the sensor is given time to
    // catch up.
    ASSERT_TRUE(waitFor([&] { return static_cast<int>(requests().size()) == sent; }));
    EXPECT_TRUE(waitFor([&] { return text("lblErrCounter") == text("lblCounter"); }))
        << text("lblErrCounter").toStdString() << "/" << text("lblCounter").toStdString();
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_NE(text("txtValue_0"), "0");
}

} // namespace

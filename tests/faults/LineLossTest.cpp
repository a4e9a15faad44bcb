#include "FaultWatch.h"

#include "console/MessageTexts.h"

#include <QTimer>

namespace {

struct LossCase
{
    const char* name;
    // What the line carries when it goes: nothing, or a reply on its way.
    sim::FaultPlan fault;
    bool pace;
};

void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.name;
}

class FaultLineLoss : public SensorWindowTest, public ::testing::WithParamInterface<LossCase>
{
};

// The adapter is pulled while the window polls every 50 ms, then plugged in
// again (a fresh pty at the same COM4) and picked from the port list.
TEST_P(FaultLineLoss, ReportedOnceThenPollingResumesOnSelection)
{
    const LossCase& c = GetParam();
    startWith({.direction = 1234});
    auto* timer = window->findChild<QTimer*>(QStringLiteral("Timer2"));
    ASSERT_NE(timer, nullptr);
    int ticks = 0;
    QObject::connect(timer, &QTimer::timeout, timer, [&] { ++ticks; });
    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));

    if (c.fault.kind != sim::Fault::None) {
        // Paced at 9600 baud a 64 KiB burst lasts about a minute: the line
        // goes while the window is taking it in.
        sensor->setPacing(c.pace);
        sensor->setFault(c.fault);
        ASSERT_TRUE(waitForLog([&](const auto& log) { return spoilt(log, c.fault.kind) > 0; }));
        const QString before = text("lblErrCounter");
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("lblErrCounter") != before; }, kWaitMs));
    }
    sensor->dropLine();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, kWaitMs));
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
    EXPECT_FALSE(window->linkState().CommReady);
    const int told = ticks;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= told + 5; }, kWaitMs));
    EXPECT_EQ(boxes.size(), 1U) << "ticks falling due meanwhile say nothing more";
    EXPECT_TRUE(timer->isActive());

    sensor->setFault({});
    sensor->setPacing(false);
    sensor->setDirection(2345);
    sensor->restoreLine();
    pick("Combo1", 3);
    ASSERT_TRUE(waitForText("txtValue_0", "234.5")) << "polling resumes by itself";
    EXPECT_NE(window->frontLamp(), "imgNotConnected") << "green or yellow, as polls come and go";
    EXPECT_TRUE(window->linkState().CommReady);
    EXPECT_EQ(boxes.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, FaultLineLoss,
    ::testing::Values(LossCase{"BetweenPolls", {}, false},
                      LossCase{"DuringANoiseBurst", {.kind = sim::Fault::Noise}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

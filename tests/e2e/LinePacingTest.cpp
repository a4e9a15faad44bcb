#include "console/WindowFixture.h"

#include "SimulatedSensor.h"

#include <QToolTip>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Generous for the sanitizer build on a loaded machine; every wait ends as
// soon as its condition holds.
constexpr int kWaitMs = 10000;

// The real window polling the simulated sensor, paced at the wire speed, on
// COM4 of the program folder; every receive event the window handles is
// sorted into taken and refused by the reply box's tooltip.
class PacedPolling : public WindowTest
{
protected:
    void start(int rate)
    {
        sensor = std::make_unique<sim::SimulatedSensor>(
            folder.path().toStdString(), 4, sim::SensorOptions{.lineRate = rate, .pace = true});
        writeCommSet(QStringLiteral("4,%1\r\n").arg(rate).toLatin1());
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        // Connected after the window's own handler: the tooltip starts with
        // why the reply just handled was refused, or with its meaning when it
        // was taken.
        QObject::connect(&window->comm(), &serial::MSComm::OnComm, [this] {
            if (window->comm().CommEvent() == 2) {
                (control<QPlainTextEdit>("txtState")->toolTip().startsWith(QStringLiteral("应答："))
                     ? taken
                     : refused)
                    .push_back(text("txtState"));
            }
        });
    }

    void TearDown() override
    {
        if (window) {
            click("cmdStopOnce");
        }
        sensor.reset();
    }

    // Polls `registers` registers every `interval` ms until the sensor has
    // sent `replies` replies, then stops and waits for the last one.
    std::vector<sim::Exchange> poll(int registers, int interval, std::size_t replies)
    {
        type("txtDataLength", QString::number(registers));
        type("txtTimerSet", QString::number(interval));
        click("cmdOneM");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return repliesIn(sensor->log()).size() >= replies; }, kWaitMs));
        click("cmdStopOnce");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto sent = repliesIn(sensor->log());
                return taken.size() + refused.size() >= sent.size() &&
                       std::all_of(sent.begin(), sent.end(),
                                   [](const auto& reply) { return reply.lastByteAt.has_value(); });
            },
            kWaitMs));
        return sensor->log();
    }

    static std::vector<sim::Exchange> repliesIn(const std::vector<sim::Exchange>& log)
    {
        std::vector<sim::Exchange> out;
        std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                     [](const auto& entry) { return entry.kind == sim::Exchange::Kind::Reply; });
        return out;
    }

    static std::size_t requestsIn(const std::vector<sim::Exchange>& log)
    {
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [](const auto& entry) {
                return entry.kind == sim::Exchange::Kind::Request;
            }));
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    std::vector<QString> taken;
    std::vector<QString> refused;
};

TEST_F(PacedPolling, LongRepliesAreNeverTalkedOverAndAllDecode)
{
    // 24 registers at 9600 baud: 8 + 53 bytes, 63.5 ms on the wire, longer
    // than the 50 ms interval.
    start(9600);
    const auto log = poll(24, 50, 12);
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(),
              QStringLiteral("定时时长短于一次请求和应答在线路上的时间：9600 波特、24 "
                             "个寄存器至少需要 64 ms"));

    const auto replies = repliesIn(log);
    for (const auto& reply : replies) {
        EXPECT_FALSE(reply.talkedOverAt.has_value())
            << "a request came in "
            << std::chrono::duration<double, std::milli>(*reply.talkedOverAt - reply.at).count()
            << " ms into a reply";
    }
    EXPECT_EQ(taken.size(), replies.size()) << "every reply decodes";
    EXPECT_TRUE(refused.empty()) << refused.front().toStdString();
    EXPECT_EQ(requestsIn(log), static_cast<std::size_t>(text("lblCounter").toInt() - 1))
        << "the request counter counts what went out";
    EXPECT_NE(text("txtValue_0"), "0");
}

TEST_F(PacedPolling, ShortRepliesKeepTheirTooltipEmpty)
{
    start(9600);
    type("txtDataLength", "1");
    type("txtTimerSet", "50");
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(), "") << "16 ms fit in 50";
    type("txtTimerSet", "60000");
    type("txtDataLength", "24");
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(), "");
    type("txtTimerSet", "63");
    EXPECT_TRUE(control<QLineEdit>("txtTimerSet")->toolTip().contains("至少需要 64 ms"));
    // The rate changes with a save: at 4800 baud it takes twice as long.
    type("txtTimerSet", "100");
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(), "");
    pick("Combo2", 0);
    click("cmdCom");
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(),
              QStringLiteral("定时时长短于一次请求和应答在线路上的时间：4800 波特、24 "
                             "个寄存器至少需要 128 ms"));
}

TEST_F(PacedPolling, At14400BaudTheToolDecodesAndTheSensorPacesAtThatRate)
{
    start(14400);
    ASSERT_EQ(window->comm().baudRate(), 14400);
    const auto log = poll(24, 50, 8);
    EXPECT_EQ(control<QLineEdit>("txtTimerSet")->toolTip(), "") << "42.4 ms fit in 50";

    const auto replies = repliesIn(log);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(taken.size(), replies.size());
    EXPECT_TRUE(refused.empty());
    // 53 bytes of ten bits at 14400 baud take 36.8 ms; at 9600 they would
    // take 55.2. The quickest reply shows the pace.
    std::vector<double> wire;
    for (const auto& reply : replies) {
        wire.push_back(
            std::chrono::duration<double, std::milli>(*reply.lastByteAt - reply.at).count());
    }
    const double quickest = *std::min_element(wire.begin(), wire.end());
    EXPECT_GE(quickest, 36.8);
    EXPECT_LT(quickest, 50.0);
}

} // namespace

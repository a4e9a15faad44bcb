#include "FaultWatch.h"

#include "console/frmTraffic.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

namespace {

using namespace console;

// Bursts of noise in place of replies, 4 KiB to 64 KiB, about one every
// 200 ms, while the window polls every 50 ms with the line monitor open. The
// window empties its input before each request while the noise is still
// coming in, which leaves the port's readable notice with nothing to read: a
// line that is still there.
using NoiseBursts = SensorWindowTest;

TEST_F(NoiseBursts, AreNoLostLineWithTheLineMonitorOpen)
{
    startWith({.direction = 1234});
    QSignalSpy lost(&window->comm(), &serial::MSComm::lineLost);
    click("cmdTraffic");
    auto* monitor = window->findChild<frmTraffic*>(QStringLiteral("frmTraffic"));
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor));

    type("txtTimerSet", "50");
    click("cmdOneM");
    ASSERT_TRUE(waitForText("txtValue_0", "123.4"));

    const std::size_t sizes[] = {4 * 1024, 8 * 1024, 16 * 1024, 32 * 1024, 64 * 1024};
    std::size_t next = 0;
    QTimer bursts;
    // The count towards `every` starts afresh with each plan: one burst in
    // each 200 ms, on the third reply after it.
    QObject::connect(&bursts, &QTimer::timeout, [&] {
        sensor->setFault({.kind = sim::Fault::Noise,
                          .every = 3,
                          .noiseBytes = sizes[next++ % std::size(sizes)]});
    });
    bursts.start(200);

    QElapsedTimer running;
    running.start();
    std::size_t requestsBefore = 0;
    int secondsWithoutRequests = 0;
    while (running.elapsed() < 10'000 && lost.isEmpty() && boxes.empty()) {
        QTest::qWait(1000);
        const auto log = sensor->log();
        const auto requests = static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [](const sim::Exchange& entry) {
                return entry.kind == sim::Exchange::Kind::Request;
            }));
        if (requests == requestsBefore) {
            ++secondsWithoutRequests;
        }
        requestsBefore = requests;
    }
    bursts.stop();
    EXPECT_TRUE(lost.isEmpty()) << lost.first().first().toString().toStdString();
    EXPECT_EQ(boxes.size(), 0U) << (boxes.empty() ? "" : boxes[0].text.toStdString());
    EXPECT_EQ(secondsWithoutRequests, 0) << "polling went on throughout";
    EXPECT_GE(spoilt(sensor->log(), sim::Fault::Noise), 20U) << "the bursts came";
    EXPECT_TRUE(window->comm().PortOpen());

    sensor->setFault({});
    sensor->setDirection(2345);
    EXPECT_TRUE(waitForText("txtValue_0", "234.5")) << "replies decode once the noise stops";
}

} // namespace

/*
 * Follows a serial line through a missing device, a loss and a return, and checks the texts the
 * history makes of it. The port's signals drive the history, which supplies the reason the port is
 * closed, the tips of the lamps and notes in the traffic log. Times are part of some texts, so
 * those are compared by their beginnings or endings only.
 */
#include "console/LineHistory.h"
#include "console/MessageTexts.h"
#include "console/TrafficFeed.h"

#include "serial/CommOnPty.h"

#include <QSignalSpy>

#include <memory>

namespace {

using namespace console;

// The history of the line COM7 of a folder, on a pty the test pulls away.
class LineHistoryTest : public CommOnPty
{
protected:
    // The appeared signal is left out here; the one test that needs it connects it itself.
    void SetUp() override
    {
        CommOnPty::SetUp();
        QObject::connect(&comm, &serial::MSComm::lineLost, &history, &LineHistory::lost);
        QObject::connect(&comm, &serial::MSComm::lineRegained, &history, &LineHistory::regained);
    }

    std::vector<std::string> notes() const
    {
        std::vector<std::string> texts;
        const traffic::TrafficLog& log = traffic.log();
        for (std::uint64_t seq = log.firstSeq(); seq < log.endSeq(); ++seq) {
            if (log.entry(seq).kind == traffic::Entry::Kind::Note) {
                texts.push_back(log.row(seq).meaning);
            }
        }
        return texts;
    }

    // The history refers to the feed, so the feed is declared first and outlives it.
    TrafficFeed traffic{comm};
    LineHistory history{comm, traffic};
};

TEST_F(LineHistoryTest, SaysWhyThePortDidNotOpenAndNothingWhileItIsOpen)
{
    QObject::connect(&comm, &serial::MSComm::lineAppeared, &history, &LineHistory::appeared);
    // Removing the link before opening makes the device missing, which is the failure the port
    // goes on watching for.
    QFile::remove(QString::fromStdString(line.linkPath()));
    EXPECT_FALSE(comm.setPortOpen(true));
    ASSERT_TRUE(comm.watchingForMissingDevice());
    EXPECT_EQ(history.whyNotOpen(),
              serial::openFailureText(comm.openFailure()) + "\n设备接上后自动打开。");
    EXPECT_TRUE(history.whyNotOpen().contains("设备不存在")) << history.whyNotOpen().toStdString();
    EXPECT_EQ(history.redLampTip(), MessageTexts::lampTip + "\n" + history.whyNotOpen());
    EXPECT_EQ(history.lampTip(), MessageTexts::lampTip) << "nothing has happened to the line";

    // Plugged in, the port opens by itself.
    line.linkAs(line.linkPath());
    // The wait runs the event loop, which the port needs to notice the device and open by itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.PortOpen(); }, 3000));
    EXPECT_EQ(history.whyNotOpen(), "");
    EXPECT_EQ(history.redLampTip().section('\n', 0, 0), MessageTexts::lampTip);
    // Section 1 onwards is all that follows the fixed first line, here the time of the appearance.
    EXPECT_TRUE(history.lampTip().section('\n', 1).startsWith("设备接上于 "))
        << history.lampTip().toStdString();
    // The single note is the one for the opening; the failed attempt before it left none.
    EXPECT_EQ(notes(), std::vector<std::string>{"设备已接上，串口已打开"});

    // A port that is busy is not waited for: the failure says why.
    comm.setPortOpen(false);
    // A second port object holds COM7 of the same folder, so the open fails though the device is
    // there. The reason then lacks the promise to open automatically.
    serial::MSComm holder;
    holder.setPortFolder(folder.path());
    ASSERT_TRUE(holder.setCommPort(7));
    ASSERT_TRUE(holder.setPortOpen(true));
    EXPECT_FALSE(comm.setPortOpen(true));
    EXPECT_FALSE(comm.watchingForLine());
    EXPECT_EQ(history.whyNotOpen(), serial::openFailureText(comm.openFailure()));
}

TEST_F(LineHistoryTest, KeepsTheLossAndTheReturnInTheTipsAndTheMonitor)
{
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    QSignalSpy changed(&history, &LineHistory::changed);

    // Closing the master end is the pulled cable; the loss arrives later as a signal, so it is
    // waited for.
    line.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() == 1; }, 5000));
    EXPECT_TRUE(history.whyNotOpen().startsWith("线路于 ")) << history.whyNotOpen().toStdString();
    EXPECT_TRUE(history.whyNotOpen().endsWith("设备回来后自动重新打开。"));
    const QStringList red = history.redLampTip().split('\n');
    // Three lines: the fixed tip, the reason the port is closed, and when the line was lost. The
    // other lamps' tip leaves out the middle one.
    ASSERT_EQ(red.size(), 3) << history.redLampTip().toStdString();
    EXPECT_EQ(red[0], MessageTexts::lampTip);
    EXPECT_EQ(red[1], history.whyNotOpen());
    EXPECT_TRUE(red[2].startsWith("线路断开于 ")) << red[2].toStdString();
    EXPECT_EQ(history.lampTip(), MessageTexts::lampTip + "\n" + red[2]);
    ASSERT_EQ(notes().size(), 1U);
    EXPECT_TRUE(notes()[0].starts_with("线路中断：")) << notes()[0];

    // The slot is called directly, since the closed master cannot bring the line back. The port
    // itself stays closed, and only the history's texts are checked from here on.
    history.regained();
    EXPECT_EQ(changed.count(), 2);
    const QStringList tip = history.lampTip().split('\n');
    ASSERT_EQ(tip.size(), 3) << history.lampTip().toStdString();
    EXPECT_TRUE(tip[2].startsWith("线路恢复于 ")) << tip[2].toStdString();
    ASSERT_EQ(notes().size(), 2U);
    EXPECT_EQ(notes()[1], "线路恢复，已按原设置重新打开");

    // A later loss starts the history afresh: the return before is over.
    history.lost(QStringLiteral("输入/输出错误"));
    EXPECT_FALSE(history.lampTip().contains("线路恢复于"));
    EXPECT_TRUE(history.lampTip().contains("（系统报告：输入/输出错误）"));
}

} // namespace

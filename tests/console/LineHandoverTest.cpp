/*
 * Lends an open serial line to another window and takes it back, and checks what becomes of the
 * port, the polling timer and the notes in the traffic log. Lending releases the port and stops
 * the timer; taking back reopens the port and reports by a signal whether that worked.
 */
#include "console/LineHandover.h"
#include "console/TrafficFeed.h"

#include "serial/CommOnPty.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

using namespace console;

// The window's line, open on COM7, lent to another window and taken back.
class LineHandoverTest : public CommOnPty
{
protected:
    // The threshold and the interval are given values here so that the tests can see them survive
    // a handover.
    void SetUp() override
    {
        CommOnPty::SetUp();
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
        comm.setRThreshold(7);
        poll.setInterval(50);
    }

    // Sequence numbers run from firstSeq up to, but not including, endSeq; entries of other kinds
    // are skipped.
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

    // The handover is built from references to the timer and the feed, so it is declared after
    // them and destroyed before them.
    QTimer poll;
    TrafficFeed traffic{comm};
    LineHandover handover{comm, poll, traffic};
};

TEST_F(LineHandoverTest, LendingStopsPollingAndTakingBackResumesIt)
{
    QSignalSpy takenBack(&handover, &LineHandover::takenBack);
    // The second round lends with the timer stopped: taking back must not start polling that was
    // not running.
    for (const bool polling : {true, false}) {
        if (polling) {
            poll.start();
        } else {
            poll.stop();
        }
        handover.lend(QStringLiteral("搜索设备"));
        EXPECT_TRUE(handover.lent());
        EXPECT_FALSE(poll.isActive());
        EXPECT_TRUE(comm.lineReleased());
        EXPECT_FALSE(comm.PortOpen());

        handover.takeBack();
        EXPECT_FALSE(handover.lent());
        EXPECT_TRUE(comm.PortOpen());
        EXPECT_EQ(comm.RThreshold(), 7);
        EXPECT_EQ(poll.isActive(), polling);
        EXPECT_EQ(poll.interval(), 50);
        ASSERT_FALSE(takenBack.isEmpty());
        // Taking the signal out empties the spy, so the next round cannot pass on this round's
        // signal.
        EXPECT_TRUE(takenBack.takeFirst().at(0).toBool()) << "reopened";
    }
    EXPECT_EQ(notes(), (std::vector<std::string>{"线路交给“搜索设备”", "“搜索设备”交还线路",
                                                 "线路交给“搜索设备”", "“搜索设备”交还线路"}));
}

TEST_F(LineHandoverTest, OneBorrowerAtATimeAndNothingToTakeBackWhenNotLent)
{
    QSignalSpy takenBack(&handover, &LineHandover::takenBack);
    handover.takeBack();
    EXPECT_TRUE(takenBack.isEmpty());
    EXPECT_TRUE(comm.PortOpen());

    handover.lend(QStringLiteral("搜索设备"));
    // The second borrower is turned away without a note, and the one return names the first.
    handover.lend(QStringLiteral("校验"));
    handover.takeBack();
    EXPECT_EQ(notes(), (std::vector<std::string>{"线路交给“搜索设备”", "“搜索设备”交还线路"}));
}

TEST_F(LineHandoverTest, ALineThatCannotBeReopenedIsSaid)
{
    QSignalSpy takenBack(&handover, &LineHandover::takenBack);
    handover.lend(QStringLiteral("搜索设备"));
    // With the link gone the port cannot be opened again, yet the loan still ends and the signal
    // carries false.
    QFile::remove(QString::fromStdString(line.linkPath()));
    handover.takeBack();
    ASSERT_EQ(takenBack.count(), 1);
    EXPECT_FALSE(takenBack.at(0).at(0).toBool());
    EXPECT_FALSE(handover.lent());
}

} // namespace

#include "console/ShortReplyWatch.h"

#include "serial/CommOnPty.h"

#include <QSignalSpy>

namespace {

using namespace console;

// The component on COM7 waits for a 7-byte reply to a request it sent.
class ShortReplyWatchTest : public CommOnPty
{
protected:
    void SetUp() override
    {
        CommOnPty::SetUp();
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    }

    void ask()
    {
        comm.setInBufferCount(0);
        comm.setRThreshold(7);
        ASSERT_TRUE(comm.Output(QByteArray("\x01\x03\x00\x00\x00\x01\x84\x0A", 8)));
        line.read(8, std::chrono::milliseconds(1000));
    }

    ShortReplyWatch watch{comm};
    QSignalSpy cut{&watch, &ShortReplyWatch::cutShort};
};

TEST_F(ShortReplyWatchTest, AReplyThatStopsShortIsToldOnceTheLineIsSilent)
{
    ask();
    send(QByteArray("\x01\x83", 2));
    send(QByteArray("\x02\xC0\xF1", 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut.count() == 1; }, 2000));
    EXPECT_EQ(cut.at(0).at(0).toByteArray(), QByteArray("\x01\x83\x02\xC0\xF1", 5));
    EXPECT_EQ(comm.InBufferCount(), 5) << "left where it is";
}

// A whole reply raises its receive event and is no short one; bytes nobody
// asked for neither. The short reply to the request after them is the first
// thing told.
TEST_F(ShortReplyWatchTest, AWholeReplyOrBytesBeforeAnyRequestAreNotTold)
{
    comm.setRThreshold(7);
    send(QByteArray("\x55\x55", 2));
    ask();
    send(QByteArray("\x01\x03\x02\x07\x08\xBB\xB2", 7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.InBufferCount() == 7; }, 2000));
    ASSERT_TRUE(runQueuedCalls()); // the receive event is delivered
    ask();
    send(QByteArray("\x01\x03", 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut.count() >= 1; }, 2000));
    EXPECT_EQ(cut.count(), 1);
    EXPECT_EQ(cut.at(0).at(0).toByteArray(), QByteArray("\x01\x03", 2));
}

// A reply still short of the length it announces may be waiting behind a
// USB adapter, which holds bytes back for up to 16 ms: the framing rule gives
// it the adapter's hold, not just a frame gap, before it counts as cut short.
TEST_F(ShortReplyWatchTest, AReplyShortOfItsAnnouncedLengthWaitsTheAdaptersHold)
{
    ask();
    send(QByteArray("\x01\x03\x02\x07", 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return comm.InBufferCount() == 4; }, 2000));
    const auto lastByte = comm.lastReceivedAt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cut.count() == 1; }, 2000));
    EXPECT_GE(std::chrono::steady_clock::now() - lastByte, std::chrono::milliseconds(20));
}

} // namespace

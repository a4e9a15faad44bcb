#include "serial/MSComm.h"
#include "serial/CommEvents.h"
#include "serial/PortName.h"

#include "CommOnPty.h"
#include "PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QByteArray bytesOf(const std::vector<std::uint8_t>& v)
{
    return {reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size())};
}

// A component opened as COM7 on a pseudo-terminal, the test holding the
// other end of the line.
class MSCommOnPty : public CommOnPty
{
protected:
    void SetUp() override
    {
        CommOnPty::SetUp();
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    }

    bool waitForBuffered(int count)
    {
        return QTest::qWaitFor([&] { return comm.InBufferCount() >= count; }, 2000);
    }

    // Buffered, and every event the bytes raised delivered: a receive event
    // is queued when the bytes come in, so a call queued after that runs
    // after its delivery.
    bool waitForBufferedAndDelivered(int count)
    {
        return waitForBuffered(count) && runQueuedCalls();
    }
};

TEST_F(MSCommOnPty, RaisesReceiveOnceWhenTheBufferReachesTheThreshold)
{
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    comm.setRThreshold(5);

    send("\x01\x02\x03");
    ASSERT_TRUE(waitForBufferedAndDelivered(3));
    EXPECT_EQ(events.count(), 0) << "below the threshold";

    send("\x04\x05");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::Receive);

    send("\x06");
    ASSERT_TRUE(waitForBufferedAndDelivered(6));
    EXPECT_EQ(events.count(), 1) << "raised once, not on every byte past it";

    EXPECT_EQ(comm.Input(), QByteArray("\x01\x02\x03\x04\x05\x06"));
    EXPECT_EQ(comm.InBufferCount(), 0);

    // Emptied and filled up to the threshold again: a new event.
    send("\x07\x08\x09\x0A\x0B");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 2; }, 2000));
}

TEST_F(MSCommOnPty, ThresholdZeroRaisesNothingAndDiscardingEmptiesTheBuffer)
{
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    comm.setRThreshold(0);
    send(QByteArray(20, '\x55'));
    ASSERT_TRUE(waitForBufferedAndDelivered(20));
    EXPECT_EQ(events.count(), 0);

    comm.setInBufferCount(0);
    EXPECT_EQ(comm.InBufferCount(), 0);
    EXPECT_TRUE(comm.Input().isEmpty());

    // Arming again after the discard: a threshold already met by what is
    // buffered raises at once when set.
    send("\x01\x02");
    ASSERT_TRUE(waitForBuffered(2));
    comm.setRThreshold(2);
    EXPECT_EQ(events.count(), 0) << "never from inside the setter";
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
}

TEST_F(MSCommOnPty, AReceiveEventOfARearmedBufferIsDropped)
{
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    send("\x01\x02\x03");
    ASSERT_TRUE(waitForBuffered(3));

    // The threshold is met and its event queued; the next request empties
    // the buffer and sets its own threshold before the event is delivered.
    comm.setRThreshold(3);
    comm.setInBufferCount(0);
    comm.setRThreshold(2);
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_EQ(events.count(), 0) << "the event was the previous request's";

    send("\x04\x05");
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 2000));
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_EQ(events.count(), 1) << "one event for the new request's bytes";
    EXPECT_EQ(comm.Input(), QByteArray("\x04\x05"));
}

TEST_F(MSCommOnPty, AHandlerRunningAnEventLoopIsNeverEnteredAgain)
{
    // As a handler showing a message box does: an event loop of its own
    // while more events fall due.
    int depth = 0;
    int deepest = 0;
    std::vector<QByteArray> taken;
    QObject::connect(&comm, &serial::MSComm::OnComm, [&] {
        ++depth;
        deepest = std::max(deepest, depth);
        taken.push_back(comm.Input());
        if (taken.size() == 1) {
            // The next event falls due while this handler runs an event loop
            // of its own, long enough for a queued delivery to have run.
            send("\x03\x04");
            EXPECT_TRUE(QTest::qWaitFor([&] { return comm.receivePending(); }, 2000));
            EXPECT_TRUE(runQueuedCalls());
        }
        --depth;
    });
    comm.setRThreshold(2);
    send("\x01\x02");
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == 2; }, 3000));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(taken, (std::vector<QByteArray>{"\x01\x02", "\x03\x04"}))
        << "input went on while the first handler waited";
}

TEST_F(MSCommOnPty, EmptyingTheInputWhileBytesArriveIsNoLostLine)
{
    // The receive handler empties the input while the line is still
    // carrying bytes: the port's readable notice then finds nothing to read.
    int received = 0;
    int lost = 0;
    bool emptying = true;
    QByteArray kept;
    QObject::connect(&comm, &serial::MSComm::OnComm, [&] {
        if (comm.CommEvent() == serial::CommEvents::DeviceLost) {
            ++lost;
        }
        const QByteArray input = comm.Input();
        received += static_cast<int>(input.size());
        if (emptying) {
            comm.setInBufferCount(0);
        } else {
            kept += input;
        }
    });
    comm.setRThreshold(1);
    // Written from a thread of its own, as a sensor's bytes come in while
    // the window's thread runs its handlers.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Bounded: once the port is closed nobody drains the line.
        const std::vector<std::uint8_t> noise(1024, 0x55);
        for (int burst = 0; burst < 64; ++burst) {
            [[maybe_unused]] const auto written =
                ::write(line.masterFd(), noise.data(), noise.size());
            std::this_thread::sleep_for(200us);
        }
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 5000);
    writer.join();
    // A marker after the noise, kept whole: once it is in, everything the
    // noise made the port report has been handled.
    emptying = false;
    comm.setInBufferCount(0);
    send("\x7E\x7F");
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.endsWith("\x7E\x7F"); }, 5000))
        << "the port still reads";
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(lost, 0);
    EXPECT_GT(received, 0);
}

// The input is emptied between the port's readable notice and its read (as
// the window does before each request while noise comes in), with whatever
// errno an earlier call left behind. A notifier of the test's own on the same
// line, registered before the port's and so dispatched first in the same
// pass, empties it: the port then reads nothing, which it reports as an
// error carrying that stale errno. None of them is a lost line, and reading
// goes on.
class EmptiedInput : public CommOnPty, public ::testing::WithParamInterface<int>
{
};

TEST_P(EmptiedInput, BeforeTheReadIsNoLostLine)
{
    const int staleErrno = GetParam();
    const int own = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(own, 0);
    int emptied = 0;
    bool emptying = true;
    QSocketNotifier readable(own, QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        if (emptying) {
            ::tcflush(own, TCIFLUSH);
            ++emptied;
            errno = staleErrno;
        }
    });
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    QSignalSpy lost(&comm, &serial::MSComm::lineLost);
    QSignalSpy events(&comm, &serial::MSComm::OnComm);

    for (int burst = 0; burst < 5; ++burst) {
        send(QByteArray(4095, '\x55'));
        const int before = emptied;
        ASSERT_TRUE(QTest::qWaitFor([&] { return emptied > before; }, 2000));
    }
    emptying = false;
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(lost.count(), 0) << (lost.isEmpty() ? "" : lost[0][0].toString().toStdString());
    EXPECT_EQ(events.count(), 0) << "no event of any kind";

    comm.setInBufferCount(0);
    send("\x01\x02\x03");
    EXPECT_TRUE(QTest::qWaitFor([&] { return comm.InBufferCount() == 3; }, 2000))
        << "the port reads the line again";
    ::close(own);
}

INSTANTIATE_TEST_SUITE_P(StaleErrors, EmptiedInput, ::testing::Values(EAGAIN, EINTR, EIO, 0),
                         [](const auto& info) {
                             switch (info.param) {
                             case EAGAIN:
                                 return std::string("EAGAIN");
                             case EINTR:
                                 return std::string("EINTR");
                             case EIO:
                                 return std::string("EIO");
                             default:
                                 return std::string("None");
                             }
                         });

TEST_F(MSCommOnPty, KnowsWhenTheLastByteCameAndTheLineRate)
{
    EXPECT_EQ(comm.baudRate(), 9600);
    const auto before = std::chrono::steady_clock::now();
    send("\x01");
    ASSERT_TRUE(waitForBuffered(1));
    EXPECT_GE(comm.lastReceivedAt(), before);
    EXPECT_LE(comm.lastReceivedAt(), std::chrono::steady_clock::now());
    ASSERT_TRUE(comm.setSettings("14400,N,8,1"));
    EXPECT_EQ(comm.baudRate(), 14400);
}

TEST_F(MSCommOnPty, InputLenTakesThatManyBytes)
{
    send("abcdef");
    ASSERT_TRUE(waitForBuffered(6));
    comm.setInputLen(4);
    EXPECT_EQ(comm.Input(), QByteArray("abcd"));
    comm.setInputLen(0);
    EXPECT_EQ(comm.Input(), QByteArray("ef"));
}

TEST_F(MSCommOnPty, OutputArrivesInOrderAtTheConfiguredRate)
{
    EXPECT_EQ(line.lineRate(), 9600);
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(static_cast<char>(i));
    }
    ASSERT_TRUE(comm.Output(all.left(100)));
    ASSERT_TRUE(comm.Output(all.mid(100)));
    EXPECT_EQ(bytesOf(line.read(256, 2s)), all);

    ASSERT_TRUE(comm.setSettings("4800,N,8,1"));
    EXPECT_EQ(line.lineRate(), 4800) << "settings apply to an open port at once";
}

TEST_F(MSCommOnPty, EveryRateOfTheListReachesTheLine)
{
    // 14400 has no termios constant: it is set as a custom rate.
    for (int rate : {4800, 9600, 14400, 19200}) {
        ASSERT_TRUE(comm.setSettings(QStringLiteral("%1,N,8,1").arg(rate))) << rate;
        EXPECT_EQ(line.lineRate(), rate);
        EXPECT_EQ(comm.baudRate(), rate);
    }
    comm.setPortOpen(false);
    ASSERT_TRUE(comm.setSettings("14400,N,8,1"));
    ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    EXPECT_EQ(line.lineRate(), 14400) << "opened at the rate";
}

TEST_F(MSCommOnPty, SecondOpenOfAHeldPortFails)
{
    serial::MSComm other;
    other.setPortFolder(folder.path());
    ASSERT_TRUE(other.setCommPort(7));
    EXPECT_FALSE(other.setPortOpen(true));
    EXPECT_FALSE(other.PortOpen());
    EXPECT_TRUE(comm.PortOpen());
}

TEST_F(MSCommOnPty, VanishedLineClosesThePortWithOneEvent)
{
    QSignalSpy events(&comm, &serial::MSComm::OnComm);
    QSignalSpy lost(&comm, &serial::MSComm::lineLost);
    comm.setRThreshold(1);
    line.closeMaster();
    // The port is closed at once; the event follows on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.count() == 1; }, 3000));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(comm.CommEvent(), serial::CommEvents::DeviceLost);
    ASSERT_EQ(lost.count(), 1);
    const QString why = lost[0][0].toString();
    EXPECT_TRUE(why == "设备不存在" || why == "设备不存在或已断开")
        << why.toStdString() << ": the system's word in the window's language";
    // A notifier left spinning on the dead line would raise an event in each
    // pass of the event loop.
    for (int pass = 0; pass < 20; ++pass) {
        ASSERT_TRUE(runQueuedCalls());
    }
    EXPECT_EQ(events.count(), 1);
    EXPECT_FALSE(comm.Output("x"));
}

TEST(MSComm, PropertiesSetWhileClosedNeverFailTheCaller)
{
    serial::MSComm comm;
    comm.setInBufferCount(0);
    comm.setOutBufferCount(0);
    comm.setInputLen(0);
    comm.setRThreshold(6);
    EXPECT_EQ(comm.RThreshold(), 6);
    EXPECT_TRUE(comm.Input().isEmpty());
    EXPECT_FALSE(comm.Output("\x01"));

    EXPECT_TRUE(comm.setSettings("19200,N,8,1"));
    EXPECT_EQ(comm.Settings(), "19200,N,8,1");
    for (const char* bad : {"", "fast", "9600,X,8,1", "-5,N,8,1", "0,N,8,1"}) {
        EXPECT_FALSE(comm.setSettings(bad)) << bad;
    }
    EXPECT_EQ(comm.Settings(), "19200,N,8,1");
}

TEST(MSComm, AcceptsPortNumbersOneTo255)
{
    serial::MSComm comm;
    for (int accepted : {1, 16, 17, 255}) {
        EXPECT_TRUE(comm.setCommPort(accepted)) << accepted;
        EXPECT_EQ(comm.CommPort(), accepted);
    }
    for (int refused : {0, -1, 256, 32767}) {
        EXPECT_FALSE(comm.setCommPort(refused)) << refused;
        EXPECT_EQ(comm.CommPort(), 255);
    }
}

TEST(MSComm, OpeningAMissingDeviceFails)
{
    QTemporaryDir folder;
    QFile::link(QDir(folder.path()).filePath("gone"), QDir(folder.path()).filePath("COM3"));
    serial::MSComm comm;
    comm.setPortFolder(folder.path());
    ASSERT_TRUE(comm.setCommPort(3));
    EXPECT_FALSE(comm.setPortOpen(true));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(comm.openError().isEmpty());
}

TEST(PortName, AnEntryInTheFolderWinsOverTheSystemName)
{
    QTemporaryDir folder;
    const QString entry = QDir(folder.path()).filePath("COM4");
    ASSERT_TRUE(QFile::link("/dev/null", entry));
    EXPECT_EQ(serial::portLocation(4, folder.path()), entry);
    EXPECT_EQ(serial::portLocation(5, folder.path()), "/dev/ttyS4");
    EXPECT_EQ(serial::portLocation(1, folder.path()), "/dev/ttyS0");

    // A link to a device that is not there still names the user's choice.
    ASSERT_TRUE(
        QFile::link(QDir(folder.path()).filePath("nothing"), QDir(folder.path()).filePath("COM9")));
    EXPECT_EQ(serial::portLocation(9, folder.path()), QDir(folder.path()).filePath("COM9"));
}

} // namespace

namespace {

TEST_F(MSCommOnPty, ReportsEveryChunkSentAndReceivedWithItsTime)
{
    QSignalSpy sent(&comm, &serial::MSComm::bytesSent);
    QSignalSpy arrived(&comm, &serial::MSComm::bytesReceived);
    comm.setInBufferSize(4);
    comm.setRThreshold(2);
    QByteArray inputAtReport;
    QObject::connect(&comm, &serial::MSComm::bytesReceived, &comm,
                     [&](const QByteArray&, qint64) { inputAtReport = comm.peekInput(); });

    const QByteArray query("\x01\x03\x00\x00\x00\x01\x84\x0A", 8);
    const qint64 before = serial::MSComm::steadyNowNs();
    ASSERT_TRUE(comm.Output(query));
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toByteArray(), query);
    const qint64 sentAt = sent[0][1].toLongLong();
    EXPECT_GE(sentAt, before);
    EXPECT_EQ(bytesOf(line.read(8, 1s)), query);

    // Six bytes into a buffer of four: the buffer drops two, the tap reports
    // all six, after the buffer has taken its share.
    send("\x01\x85\x01\x83\x50\x99");
    QByteArray reported;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reported.clear();
            for (const auto& chunk : arrived) {
                reported += chunk[0].toByteArray();
            }
            return reported.size() >= 6;
        },
        2000));
    EXPECT_EQ(reported, QByteArray("\x01\x85\x01\x83\x50\x99"));
    EXPECT_GT(arrived[0][1].toLongLong(), sentAt);
    EXPECT_EQ(comm.peekInput(), QByteArray("\x01\x85\x01\x83"));
    EXPECT_EQ(comm.InBufferCount(), 4) << "peeking takes nothing";
    EXPECT_FALSE(inputAtReport.isEmpty());

    comm.setPortOpen(false);
    EXPECT_FALSE(comm.Output("\x01"));
    EXPECT_EQ(sent.count(), 1) << "nothing went to a closed line";
}

} // namespace

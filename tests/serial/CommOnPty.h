#pragma once

#include "serial/MSComm.h"

#include "PseudoTerminal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The component set up as COM7 of a temporary folder whose COM7 links to a
// pseudo-terminal; the test holds the other end of the line. The port is
// not opened here.
class CommOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        line.linkAs(QDir(folder.path()).filePath("COM7").toStdString());
        comm.setPortFolder(folder.path());
        ASSERT_TRUE(comm.setCommPort(7));
        ASSERT_TRUE(comm.setSettings("9600,N,8,1"));
    }

    void send(const QByteArray& bytes)
    {
        line.write({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size())});
    }

    // Returns once every call queued on the event loop before it has run:
    // an event that was queued and not dropped has been delivered by then.
    static bool runQueuedCalls()
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&ran] { return ran; }, 3000);
    }

    QTemporaryDir folder;
    PseudoTerminal line;
    serial::MSComm comm;
};

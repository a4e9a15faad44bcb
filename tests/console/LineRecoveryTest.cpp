#include "console/LineRecovery.h"
#include "console/LinkState.h"
#include "console/MessageBoxes.h"

#include "serial/CommOnPty.h"

namespace {

using namespace console;

MessageBoxRequest box(const QString& text)
{
    MessageBoxRequest request;
    request.text = text;
    return request;
}

// Polling's readiness across a lost line, the port open on a pty.
class LineRecoveryTest : public CommOnPty
{
protected:
    void SetUp() override
    {
        CommOnPty::SetUp();
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    }

    LinkState state;
    std::function<void()> whileOpen;
    MessageBoxes boxes{[this](const MessageBoxRequest&) {
                           if (whileOpen) {
                               whileOpen();
                           }
                       },
                       nullptr};
    LineRecovery recovery{state, comm, boxes};
};

TEST_F(LineRecoveryTest, ReadyAgainOnlyWhenItWasReadyWhenTheLineWent)
{
    for (const bool ready : {true, false}) {
        state.CommReady = ready;
        recovery.lost();
        state.CommReady = false; // a query found the port closed
        recovery.regained();
        EXPECT_EQ(state.CommReady, ready);
    }
}

// A query's message about the closed port is open when the line comes back:
// the query marks the link not ready when the box closes, and the link is
// ready again only after that.
TEST_F(LineRecoveryTest, BackWhileAQueryTellsOfTheClosedPort)
{
    state.CommReady = true;
    recovery.lost();
    whileOpen = [&] { recovery.regained(); };
    boxes.show(box(QStringLiteral("打开串口出错，请确定串口是否已被占用")));
    state.CommReady = false; // the failed query, after its box
    EXPECT_FALSE(state.CommReady);
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_TRUE(state.CommReady);
}

} // namespace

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
    std::function<void(const MessageBoxRequest&)> sink;
    MessageBoxes boxes{[this](const MessageBoxRequest& request) {
                           if (sink) {
                               sink(request);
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

// A query's message about the lost line is open when the line comes back:
// it closes itself, the query marks the link not ready when it has closed,
// and the link is ready again only after that.
TEST_F(LineRecoveryTest, BackWhileAQueryTellsOfTheLostLine)
{
    state.CommReady = true;
    recovery.lost();
    bool closedByTool = false;
    sink = [&](const MessageBoxRequest& request) {
        ASSERT_TRUE(request.toolClose);
        recovery.regained();
        closedByTool = request.toolClose->done();
    };
    boxes.showUntilLineBack(box(QStringLiteral("打开串口出错，请确定串口是否已被占用")));
    EXPECT_TRUE(closedByTool);
    state.CommReady = false; // the failed query, after its box
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_TRUE(state.CommReady);
}

// A box of another kind stays for the operator, and polling does not wait
// for it.
TEST_F(LineRecoveryTest, BackWhileAnotherBoxIsOpen)
{
    state.CommReady = true;
    recovery.lost();
    state.CommReady = false;
    bool closedByTool = true;
    sink = [&](const MessageBoxRequest& request) {
        recovery.regained();
        EXPECT_TRUE(state.CommReady);
        closedByTool = static_cast<bool>(request.toolClose);
    };
    boxes.show(box(QStringLiteral("串口设置保存成功")));
    EXPECT_FALSE(closedByTool);
}

// A port whose device was missing when it was chosen is ready once it is
// plugged in, as the choice made it; the query that found it closed had
// marked it not ready.
TEST_F(LineRecoveryTest, ADeviceThatAppearsIsReady)
{
    state.CommReady = false;
    recovery.appeared();
    EXPECT_TRUE(state.CommReady);
}

} // namespace

#include "PeerServer.h"

#include "console/WindowFixture.h"

namespace {

// The real window against a Modbus RTU server nobody here wrote, so our own
// simulated sensor is not the only peer the window is tested against.
class WindowWithPeer : public WindowTest
{
protected:
    void SetUp() override
    {
        if (const auto why = PeerServer::unavailable()) {
            GTEST_SKIP() << *why;
        }
        writeCommSet("4,9600\r\n");
        server = std::make_unique<PeerServer>(
            QDir(folder.path()).filePath("COM4").toStdString(),
            PeerServer::Options{.station = 1, .direction = 2345, .coefficient = 1500});
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
    }

    // Presses `button` and waits for the reply to be handled.
    void exchange(const char* button)
    {
        const QString before = text("lblErrCounter");
        click(button);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return text("lblErrCounter") != before && !text("txtState").isEmpty(); }, 10000))
            << button << " got no reply; the server said: " << server->output();
    }

    std::unique_ptr<PeerServer> server;
};

TEST_F(WindowWithPeer, ReadsOfBothFunctionsAndEveryLengthDecode)
{
    // Register 0 holds the direction, register i (i >= 1) holds 100 + i and
    // register 5 the coefficient: none is 65535, so each register after the
    // first counts one more event.
    const struct
    {
        const char* function;
        const char* count;
        const char* pulses; // txtValue_1
    } cases[] = {
        {"3", "1", "0"},   {"3", "2", "101"}, {"3", "24", "101"},
        {"4", "1", "101"}, {"4", "2", "101"}, {"4", "24", "101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("function ") + c.function + ", " + c.count + " registers");
        type("txtFunID", c.function);
        type("txtDataLength", c.count);
        const int eventsBefore = text("lblErrCounter").toInt();
        ASSERT_NO_FATAL_FAILURE(exchange("comDoOnce"));
        // Taken: the tooltip gives the meaning alone, with no reason for refusing.
        EXPECT_TRUE(control<QPlainTextEdit>("txtState")->toolTip().startsWith("应答："));
        EXPECT_EQ(text("txtValue_0"), "234.5");
        EXPECT_EQ(text("txtValue_1"), c.pulses);
        EXPECT_EQ(text("lblErrCounter").toInt() - eventsBefore, std::atoi(c.count));
        EXPECT_EQ(window->frontLamp(), "imgConnected");
        EXPECT_EQ(text("txtState").size(), 3 * (5 + 2 * std::atoi(c.count)));
    }
}

TEST_F(WindowWithPeer, TheCoefficientReads)
{
    for (const char* function : {"3", "4"}) {
        SCOPED_TRACE(std::string("function ") + function);
        type("txtFunID", function);
        type("txtsetValue_4", "1");
        ASSERT_NO_FATAL_FAILURE(exchange("cmdREAD_4"));
        EXPECT_EQ(text("txtsetValue_4"), "1500");
        // Taken: the tooltip gives the meaning alone, with no reason for refusing.
        EXPECT_TRUE(control<QPlainTextEdit>("txtState")->toolTip().startsWith("应答："));
    }
}

} // namespace

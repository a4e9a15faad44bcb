/*
 * Runs the main window against a comm.set file and pseudo-terminals linked as COM ports, and
 * checks how port and rate are restored, picked and saved. The file and the links are prepared
 * before openWindow(), because the window reads the settings and tries the port while it opens.
 * The tests then compare the port's state, the two lists, the message boxes and the file's
 * contents. List indexes count from zero, so COM4 is index 3.
 */
#include "WindowFixture.h"

#include "console/MessageTexts.h"
#include "support/ReadOnlyFolder.h"

namespace {

// One start of the window and what it should show. An index of -1 means nothing is selected, yet
// the box still shows a text, so index and text are checked separately.
struct StartCase
{
    const char* name;
    std::optional<QByteArray> commSet; // absent: no file
    int linkedPort;                    // a pseudo-terminal linked as this COMn, 0 for none
    bool open;
    QString settings;
    int portIndex;
    QString portShown;
    int baudIndex;
    QString baudShown;
};

class StartUp : public WindowTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartUp, RestoresPortAndRateFromCommSet)
{
    const StartCase& c = GetParam();
    if (c.commSet) {
        writeCommSet(*c.commSet);
    }
    // Linked before the window opens, so that the start-up attempt to open the port can find the
    // device.
    PseudoTerminal* line = c.linkedPort != 0 ? &linkPort(c.linkedPort) : nullptr;
    openWindow();

    EXPECT_EQ(window->comm().PortOpen(), c.open);
    // Readiness follows the selection and not the open port: COM5 without a device is ready but
    // closed.
    EXPECT_EQ(window->linkState().CommReady, c.portIndex >= 0)
        << "a selection marks the link ready";
    EXPECT_EQ(window->comm().Settings(), c.settings);
    EXPECT_EQ(control<QComboBox>("Combo1")->currentIndex(), c.portIndex);
    EXPECT_EQ(control<QComboBox>("Combo1")->currentText(), c.portShown);
    EXPECT_EQ(control<QComboBox>("Combo2")->currentIndex(), c.baudIndex);
    EXPECT_EQ(control<QComboBox>("Combo2")->currentText(), c.baudShown);
    EXPECT_EQ(text("txtStationID"), "1");
    EXPECT_EQ(window->linkState().ReplyLen, 11);
    EXPECT_EQ(window->comm().RThreshold(), 11);
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::None);
    EXPECT_TRUE(boxes.empty());
    // A case without a file expects the marker that commSet() gives for a missing one, so a file
    // created by loading would fail too.
    EXPECT_EQ(commSet(), c.commSet.value_or("<missing>")) << "loading never changes the file";
    // The rate is the first field of the settings, 1200 in "1200,N,8,1", and is compared with what
    // the terminal was really set to.
    if (line != nullptr && c.open) {
        EXPECT_EQ(line->lineRate(), c.settings.section(',', 0, 0).toInt());
    }
}

// A rate that is not in the list is still used: 1200 opens the port while the rate box has no
// selection and shows 19200. Contents that cannot be used, such as 96000, which exceeds sixteen
// bits, leave the port closed at 9600 even though COM4 is linked.
INSTANTIATE_TEST_SUITE_P(
    CommSetContents, StartUp,
    ::testing::Values(
        StartCase{"Com4At9600", "4,9600\r\n", 4, true, "9600,N,8,1", 3, "COM4", 1, "9600"},
        StartCase{"RateZeroMeans9600", "3,0\r\n", 3, true, "9600,N,8,1", 2, "COM3", 1, "9600"},
        StartCase{"RateOffTheList", "3,1200\r\n", 3, true, "1200,N,8,1", 2, "COM3", -1, "19200"},
        StartCase{"PortOffTheList", "20,9600\r\n", 20, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"PortRefused", "0,9600\r\n", 0, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"NoFile", std::nullopt, 4, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"EmptyFile", "", 4, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"Garbage", "\x01\xFFgarbage", 4, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"OneNumber", "4\r\n", 4, false, "9600,N,8,1", -1, "COM4", 1, "9600"},
        StartCase{"TooBigForSixteenBits", "4,96000\r\n", 4, false, "9600,N,8,1", -1, "COM4", 1,
                  "9600"},
        StartCase{"MissingDevice", "5,19200\r\n", 0, false, "19200,N,8,1", 4, "COM5", 3, "19200"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, MissingDeviceStillMarksTheLinkReady)
{
    // The open failure is not reported by the selection; the next command
    // finds the port closed.
    writeCommSet("5,19200\r\n");
    openWindow();
    EXPECT_FALSE(window->comm().PortOpen());
    EXPECT_TRUE(window->linkState().CommReady);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
}

TEST_F(WindowTest, PickingAPortOpensItWithThresholdOne)
{
    linkPort(6);
    openWindow();
    EXPECT_FALSE(window->comm().PortOpen());
    // Index 5 is COM6, which was linked from the start but stays closed until it is picked.
    pick("Combo1", 5);
    EXPECT_TRUE(window->comm().PortOpen());
    EXPECT_EQ(window->comm().CommPort(), 6);
    EXPECT_EQ(window->linkState().CommNum, 6);
    // A pick sets the threshold to 1, whereas a start leaves it at 11.
    EXPECT_EQ(window->comm().RThreshold(), 1);
    EXPECT_TRUE(window->linkState().CommReady);

    // Picking the entry already selected runs the handler again: close, reopen.
    pick("Combo1", 5);
    EXPECT_TRUE(window->comm().PortOpen());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(commSet(), "<missing>") << "a pick lasts for the run only";
}

TEST_F(WindowTest, TypingIntoTheListsSelectsNothing)
{
    writeCommSet("4,9600\r\n");
    linkPort(4);
    // COM5 is linked as well, so the port could be opened if the typed name were taken as a
    // selection.
    linkPort(5);
    openWindow();
    auto* ports = control<QComboBox>("Combo1");
    ports->lineEdit()->selectAll();
    QTest::keyClicks(ports->lineEdit(), "COM5");
    QTest::keyClick(ports->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(ports->currentIndex(), 3);
    // Return in an editable list may add the typed text as a new entry; the count shows that none
    // was added.
    EXPECT_EQ(ports->count(), 16);
    EXPECT_EQ(window->comm().CommPort(), 4);

    auto* rates = control<QComboBox>("Combo2");
    rates->lineEdit()->selectAll();
    QTest::keyClicks(rates->lineEdit(), "19200");
    QTest::keyClick(rates->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(rates->currentIndex(), 1);
    EXPECT_EQ(rates->count(), 4);
    click("cmdCom");
    EXPECT_EQ(commSet(), "4,9600\r\n") << "typed text is never read";
}

TEST_F(WindowTest, SaveWritesTheSelectedPortAndRate)
{
    linkPort(5);
    openWindow();
    // Index 4 is COM5 and index 3 of the rates is 19200, which gives the line "5,19200" in the
    // file.
    pick("Combo1", 4);
    pick("Combo2", 3);
    click("cmdCom");
    EXPECT_EQ(commSet(), "5,19200\r\n");
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, MessageTexts::saved);
    EXPECT_EQ(boxes[0].title, MessageTexts::systemNotice);
    EXPECT_TRUE(window->comm().PortOpen());
    EXPECT_EQ(window->comm().Settings(), "19200,N,8,1");
    EXPECT_EQ(window->comm().RThreshold(), 1);
}

TEST_F(WindowTest, SaveWithNoRateSelectedTakesTheFirstEntry)
{
    // 1200 is not in the list, so no rate is selected and saving writes the first entry, 4800,
    // instead of the rate in use.
    writeCommSet("3,1200\r\n");
    linkPort(3);
    openWindow();
    click("cmdCom");
    EXPECT_EQ(commSet(), "3,4800\r\n");
}

TEST_F(WindowTest, SaveWithNoPortSelectedAsksForOne)
{
    openWindow();
    click("cmdCom");
    ASSERT_EQ(messages(), std::vector<QString>{MessageTexts::choosePort});
    EXPECT_EQ(boxes[0].title, MessageTexts::appTitle);
    EXPECT_EQ(commSet(), "<missing>");
    EXPECT_FALSE(window->linkState().CommReady);
}

TEST_F(WindowTest, FailedSaveIsReportedAndTheOldFileKept)
{
    ReadOnlyFolder readOnly("comm.set", "4,9600\r\n");
    if (!readOnly.ok()) {
        GTEST_SKIP() << "no read-only folder can be made here";
    }
    openWindow(readOnly.path());
    // Picks a port other than the COM4 in the file, so a save that did get through would change
    // the contents compared at the end.
    pick("Combo1", 4);
    click("cmdCom");
    ASSERT_EQ(boxes.size(), 1U);
    // With an empty argument the template gives just the fixed wording. The message has to start
    // with it and be longer, which shows that a reason was added.
    EXPECT_TRUE(boxes[0].text.startsWith(MessageTexts::notSaved.arg(QString())));
    EXPECT_GT(boxes[0].text.size(), MessageTexts::notSaved.arg(QString()).size()) << "says why";
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes[0].title, MessageTexts::systemInfo);
    QFile old(QDir(readOnly.path()).filePath("comm.set"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "4,9600\r\n");
}

} // namespace

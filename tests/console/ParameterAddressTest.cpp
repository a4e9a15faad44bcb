/*
 * Drives the window's parameter and address buttons against a simulated line and checks the bytes
 * sent, the lamp, the text boxes and the messages. A typical test clicks a button, reads the
 * eight-byte request from the line, answers as the sensor would and waits for a box to change. A
 * parameterised test covers writes that are refused, spoilt or left unanswered. The last test runs
 * without an open port, where a request is built and shown but not sent.
 */
#include "WindowFixture.h"

#include "console/MessageTexts.h"
#include "link/Crc16.h"

namespace {

using namespace console;

// Parameter and address commands go to the window's initial station 2.
class ParameterAddressTest : public WindowOnLine
{
protected:
    // The base set-up has to come first, because type() needs the window it provides.
    void SetUp() override
    {
        WindowOnLine::SetUp();
        type("txtStationID", "2");
    }
};

TEST_F(ParameterAddressTest, ReadLandsInTheParameterBox)
{
    click("cmdREAD_4");
    EXPECT_EQ(received(*line, 8), "02 03 00 05 00 01 94 38 ");
    EXPECT_EQ(text("txtCommand"), "02 03 00 05 00 01 94 38 ");
    EXPECT_EQ(window->frontLamp(), "ImgYellow");
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::ParameterRead);
    EXPECT_EQ(window->linkState().ParamIndex, 4);
    // The answer to a one-register read has seven bytes: station, function, byte count, two data
    // bytes and two of CRC.
    EXPECT_EQ(window->comm().RThreshold(), 7);
    // The data bytes 03 E8 are 1000, the value expected in the box.
    answer("02 03 02 03 E8 FC FA ");
    ASSERT_TRUE(waitForText("txtsetValue_4", "1000"));
    EXPECT_EQ(window->frontLamp(), "imgConnected");
}

TEST_F(ParameterAddressTest, WriteSendsTheValueAndShowsTheEcho)
{
    type("txtsetValue_4", "1000");
    click("cmdSet_4");
    EXPECT_EQ(received(*line, 8), "02 06 0A 05 03 E8 9A 9E ");
    // A write shows green as soon as it is sent, where a read shows yellow until its answer
    // arrives.
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::ParameterWrite);
    EXPECT_EQ(window->linkState().ReplyLen, 6);
    // The echo has eight bytes, but the receive event is due at the sixth, so the CRC may still be
    // on its way when the window first looks at the answer.
    EXPECT_EQ(window->comm().RThreshold(), 6);
    answer("02 06 0A 05 03 E8 9A 9E ");
    // Waits for all eight bytes, since the state box can show the echo in part before its CRC
    // arrives.
    ASSERT_TRUE(waitForText("txtState", " 02 06 0A 05 03 E8 9A 9E"));
    EXPECT_EQ(text("txtsetValue_4"), "1000");
}

TEST_F(ParameterAddressTest, AddressReadFillsBothAddressBoxes)
{
    click("cmdReadAdd");
    EXPECT_EQ(received(*line, 8), "FA 25 02 00 00 01 99 FE ");
    EXPECT_EQ(window->comm().RThreshold(), 6);
    // ReplyLen and the receive threshold are separate values: this one is 7 although the answer
    // below has six bytes, which is what the threshold waits for.
    EXPECT_EQ(window->linkState().ReplyLen, 7);
    // The fourth byte, 07, is the address that both boxes take over.
    answer("FA 25 01 07 61 65 ");
    ASSERT_TRUE(waitForText("txtSetID_0", "7"));
    EXPECT_EQ(text("txtStationID"), "7");
}

TEST_F(ParameterAddressTest, AddressChangeAnsweredByTheEchoPointsQueriesAtTheNewAddress)
{
    type("txtSetID_0", "1");
    type("txtSetID_1", "2");
    click("cmdChangeID");
    // Sent to the old address 1, with the new address 2 as the value.
    EXPECT_EQ(received(*line, 8), "01 06 0B 00 00 02 0A 2F ");
    answer("01 06 0B 00 00 02 0A 2F ");
    ASSERT_TRUE(waitForText("txtSetID_0", "2"));
    EXPECT_EQ(text("txtStationID"), "2");
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 01 84 39 ");
}

TEST_F(ParameterAddressTest, RefusalsTouchNeitherThePortNorTheExchange)
{
    struct Case
    {
        const char* field;
        const char* value;
        const char* button;
        QString message;
    };
    // Each row spoils one field and names the button that reads it. The rows also show where
    // commands get their inputs: a write takes its station from the query's station box, and a
    // parameter read takes station, function and start from the query's boxes.
    const Case cases[] = {
        {"txtsetValue_4", "65536", "cmdSet_4", MessageTexts::badValue},
        {"txtsetValue_4", "abc", "cmdSet_4", MessageTexts::badValue},
        {"txtsetValue_4", "-0.5", "cmdSet_4", MessageTexts::badValue},
        {"txtStationID", "300", "cmdSet_4", MessageTexts::badStation},
        {"txtStationID", "x", "cmdREAD_4", MessageTexts::badStation},
        {"txtFunID", "256", "cmdREAD_4", MessageTexts::badFunction},
        {"txtStartID", "y", "cmdREAD_4", MessageTexts::badStart},
        {"txtSetID_1", "36", "cmdChangeID", MessageTexts::addressAbove35},
        {"txtSetID_1", "0.9", "cmdChangeID", MessageTexts::addressBelowOne},
        {"txtSetID_0", "256", "cmdChangeID", MessageTexts::addressBelowOne},
        {"txtSetID_0", "?", "cmdChangeID", MessageTexts::badOldAddress},
        {"txtSetID_1", "", "cmdChangeID", MessageTexts::badNewAddress},
    };
    for (const Case& c : cases) {
        // Kept so that the field can be put back at the end of the round; otherwise a later row
        // would run with two wrong fields and could get the other one's message.
        const QString before = text(c.field);
        boxes.clear();
        type(c.field, c.value);
        click(c.button);
        EXPECT_EQ(messages(), std::vector<QString>{c.message}) << c.field << "=" << c.value;
        // No request has gone out in this test, so the exchange still has the values it had before
        // any command.
        EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::None);
        EXPECT_EQ(window->linkState().ReplyLen, 11);
        type(c.field, before);
    }
    EXPECT_EQ(text("txtCommand"), "");
    // Had a refused command sent anything, it would come before this query.
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 01 84 39 ");
}

// A frame in hex text with its CRC appended, low-order byte first.
std::string withCrc(const std::string& body)
{
    // The added space gives the body the same form as the frames written out in this file, where a
    // space follows each byte.
    const auto frame = bytes(body + " ");
    const std::uint16_t crc = rtu::modbusCrc(frame);
    // Exactly large enough: two spaced bytes take seven characters, and the eighth is the
    // terminating zero.
    char tail[8];
    // A CRC of FAFC gives " FC FA ", as at the end of the parameter answer above.
    std::snprintf(tail, sizeof tail, " %02X %02X ", crc & 0xFF, crc >> 8);
    return body + tail;
}

// A write or an address change is done only once its echo confirms it:
// answered by an exception, by something else, or by nothing, it is told as a
// failure, the lamp turns red as for a failed command, and the boxes keep
// what they showed before it.
struct RefusedCase
{
    // Also becomes the last part of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* button;
    std::vector<std::string> answers; // in pieces, each once the window has shown what came
    QString message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.name;
}

// The fixture already derives from testing::Test, so the parameter is added through
// WithParamInterface; TestWithParam would bring in that base a second time.
class RefusedWrite : public ParameterAddressTest, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(RefusedWrite, IsToldAsAFailureAndChangesNothingShown)
{
    const RefusedCase& c = GetParam();
    // The coefficient as the sensor says it is.
    click("cmdREAD_4");
    ASSERT_EQ(received(*line, 8), "02 03 00 05 00 01 94 38 ");
    answer("02 03 02 03 E8 FC FA ");
    ASSERT_TRUE(waitForText("txtsetValue_4", "1000"));
    for (const auto& [field, value] : c.typed) {
        type(field, value);
    }
    // Taken after typing but before the click. The coefficient is the exception: the box may hold
    // a typed 1500, yet it must return to the 1000 last read from the sensor.
    const std::map<std::string, QString> before = {{"txtsetValue_4", "1000"},
                                                   {"txtSetID_0", text("txtSetID_0")},
                                                   {"txtStationID", text("txtStationID")}};

    click(c.button);
    // Eight bytes at three characters each, two digits and a space.
    ASSERT_EQ(received(*line, 8).size(), 24U);
    EXPECT_EQ(window->frontLamp(), "imgConnected") << "green as it is sent, as designed";
    // The next piece waits until the state box has changed, so that two pieces cannot arrive as
    // one. With no pieces the loop is skipped and the window has to notice the silence by itself.
    for (const std::string& piece : c.answers) {
        const QString shownBefore = text("txtState");
        answer(piece);
        ASSERT_TRUE(QTest::qWaitFor([&] { return text("txtState") != shownBefore; }, 3000));
    }
    // Where nothing was answered, this wait also covers the time the window takes to give up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 3000));
    EXPECT_EQ(messages(), std::vector<QString>{c.message});
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(window->frontLamp(), "imgNotConnected");
    for (const auto& [box, value] : before) {
        EXPECT_EQ(text(box.c_str()), value) << box;
    }
    // Later requests still go to the station as it was.
    click("comDoOnce");
    // Had the window kept the address 5 from a spoilt echo, this query would start with 05.
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 01 84 39 ");
}

// An exception answer repeats the function code with its top bit set, 06 becoming 86, followed by
// the exception code. Codes 02 and 03 are told with their meaning, while the unknown 13 appears as
// the bare number.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedWrite,
    ::testing::Values(RefusedCase{"WriteAnsweredByAnException",
                                  {{"txtsetValue_4", "1500"}},
                                  "cmdSet_4",
                                  {withCrc("02 86 02")},
                                  "设置失败：传感器以异常应答 02（非法数据地址）"},
                      RefusedCase{"WriteNeverConfirmed",
                                  {{"txtsetValue_4", "1500"}},
                                  "cmdSet_4",
                                  {},
                                  "设置失败：传感器未确认"},
                      RefusedCase{"ChangeAnsweredByAnException",
                                  {{"txtSetID_0", "2"}, {"txtSetID_1", "5"}},
                                  "cmdChangeID",
                                  {withCrc("02 86 03")},
                                  "执行失败：传感器以异常应答 03（非法数据值）"},
                      // The receive event comes at the sixth byte and takes the address;
                      // the CRC that follows does not confirm it.
                      RefusedCase{"ChangeEchoSpoiltAtItsEnd",
                                  {{"txtSetID_0", "2"}, {"txtSetID_1", "5"}},
                                  "cmdChangeID",
                                  {"02 06 0B 00 00 05 ", "00 00 "},
                                  "执行失败：传感器未确认"},
                      RefusedCase{"ChangeNeverConfirmed",
                                  {{"txtSetID_0", "2"}, {"txtSetID_1", "5"}},
                                  "cmdChangeID",
                                  {},
                                  "执行失败：传感器未确认"},
                      RefusedCase{"ChangeAnsweredByAnUnknownException",
                                  {{"txtSetID_0", "2"}, {"txtSetID_1", "5"}},
                                  "cmdChangeID",
                                  {withCrc("02 86 13")},
                                  "执行失败：传感器以异常应答 13"}),
    [](const auto& info) { return std::string(info.param.name); });

// Confirmed, a write leaves its designed effects only: no message, and the
// lamp as it was sent. Had it still waited, the next request would end the
// wait with a failure.
TEST_F(ParameterAddressTest, AConfirmedWriteSaysNothingMore)
{
    type("txtsetValue_4", "1500");
    click("cmdSet_4");
    // 1500 is 05 DC in hex.
    EXPECT_EQ(received(*line, 8), "02 06 0A 05 05 DC 98 E9 ");
    answer("02 06 0A 05 05 DC 98 E9 ");
    ASSERT_TRUE(waitForText("txtState", " 02 06 0A 05 05 DC 98 E9"));
    // Gives work queued behind the echo its turn, so that a late change of the lamp or a late
    // message would be seen.
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 01 84 39 ");
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(text("txtsetValue_4"), "1500");
}

TEST_F(WindowTest, ClosedPortTurnsTheLampRedAndSendsNothing)
{
    openWindow();
    type("txtsetValue_4", "1000");
    type("txtStationID", "2");
    struct Case
    {
        const char* button;
        const char* shown;
        rtu::ReplyKind kind;
    };
    // The address boxes are left untouched in this test, so the change request goes from 1 to 1.
    const Case cases[] = {
        {"cmdSet_4", "02 06 0A 05 03 E8 9A 9E ", rtu::ReplyKind::ParameterWrite},
        {"cmdReadAdd", "FA 25 02 00 00 01 99 FE ", rtu::ReplyKind::Address},
        {"cmdChangeID", "01 06 0B 00 00 01 4A 2E ", rtu::ReplyKind::Address},
    };
    for (const Case& c : cases) {
        // Puts another lamp in front, so that the red one left by the previous row cannot satisfy
        // the check.
        control<QWidget>("ImgYellow")->raise();
        click(c.button);
        EXPECT_EQ(window->frontLamp(), "imgNotConnected") << c.button;
        EXPECT_EQ(text("txtCommand"), c.shown) << "the unsent request is shown";
        // The expected kind of reply is set even though the request never left.
        EXPECT_EQ(window->linkState().ReplyKind, c.kind);
    }
    EXPECT_TRUE(boxes.empty()) << "only the lamp tells";

    // Reading a parameter is different from the three commands above: on a closed port it also
    // shows a message.
    click("cmdREAD_4");
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_FALSE(window->linkState().CommReady);
}

} // namespace

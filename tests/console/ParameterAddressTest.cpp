#include "WindowFixture.h"

#include "console/MessageTexts.h"

namespace {

// Parameter and address commands go to the window's initial station 2.
class ParameterAddressTest : public WindowOnLine
{
protected:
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
    EXPECT_EQ(window->comm().RThreshold(), 7);
    answer("02 03 02 03 E8 FC FA ");
    ASSERT_TRUE(waitForText("txtsetValue_4", "1000"));
    EXPECT_EQ(window->frontLamp(), "imgConnected");
}

TEST_F(ParameterAddressTest, WriteSendsTheValueAndShowsTheEcho)
{
    type("txtsetValue_4", "1000");
    click("cmdSet_4");
    EXPECT_EQ(received(*line, 8), "02 06 0A 05 03 E8 9A 9E ");
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::ParameterWrite);
    EXPECT_EQ(window->linkState().ReplyLen, 6);
    EXPECT_EQ(window->comm().RThreshold(), 6);
    answer("02 06 0A 05 03 E8 9A 9E ");
    ASSERT_TRUE(waitForText("txtState", " 02 06 0A 05 03 E8 9A 9E"));
    EXPECT_EQ(text("txtsetValue_4"), "1000");
}

TEST_F(ParameterAddressTest, AddressReadFillsBothAddressBoxes)
{
    click("cmdReadAdd");
    EXPECT_EQ(received(*line, 8), "FA 25 02 00 00 01 99 FE ");
    EXPECT_EQ(window->comm().RThreshold(), 6);
    EXPECT_EQ(window->linkState().ReplyLen, 7);
    answer("FA 25 01 07 61 65 ");
    ASSERT_TRUE(waitForText("txtSetID_0", "7"));
    EXPECT_EQ(text("txtStationID"), "7");
}

TEST_F(ParameterAddressTest, AddressChangeAnsweredByTheEchoPointsQueriesAtTheNewAddress)
{
    type("txtSetID_0", "1");
    type("txtSetID_1", "2");
    click("cmdChangeID");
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
        const QString before = text(c.field);
        boxes.clear();
        type(c.field, c.value);
        click(c.button);
        EXPECT_EQ(messages(), std::vector<QString>{c.message}) << c.field << "=" << c.value;
        EXPECT_EQ(window->linkState().ReplyKind, rtu::ReplyKind::None);
        EXPECT_EQ(window->linkState().ReplyLen, 11);
        type(c.field, before);
    }
    EXPECT_EQ(text("txtCommand"), "");
    // Had a refused command sent anything, it would come before this query.
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), "02 03 00 00 00 01 84 39 ");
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
    const Case cases[] = {
        {"cmdSet_4", "02 06 0A 05 03 E8 9A 9E ", rtu::ReplyKind::ParameterWrite},
        {"cmdReadAdd", "FA 25 02 00 00 01 99 FE ", rtu::ReplyKind::Address},
        {"cmdChangeID", "01 06 0B 00 00 01 4A 2E ", rtu::ReplyKind::Address},
    };
    for (const Case& c : cases) {
        control<QWidget>("ImgYellow")->raise();
        click(c.button);
        EXPECT_EQ(window->frontLamp(), "imgNotConnected") << c.button;
        EXPECT_EQ(text("txtCommand"), c.shown) << "the unsent request is shown";
        EXPECT_EQ(window->linkState().ReplyKind, c.kind);
    }
    EXPECT_TRUE(boxes.empty()) << "only the lamp tells";

    click("cmdREAD_4");
    EXPECT_EQ(messages(), std::vector<QString>{MessageTexts::portNotOpen});
    EXPECT_FALSE(window->linkState().CommReady);
}

} // namespace

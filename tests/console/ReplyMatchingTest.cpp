#include "WindowFixture.h"

namespace {

// One step of an exchange: a button the operator presses (its request is
// taken off the line) or bytes the line brings.
struct Step
{
    const char* click = nullptr;
    const char* answer = nullptr;
};

struct MatchCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> typed;
    std::vector<Step> steps;
    // What the window shows afterwards; boxes not named keep their start-up
    // text (txtValue_0 "0", txtsetValue_4 "1", txtStationID and txtSetID_0 "1").
    std::map<std::string, QString> shown;
    const char* events;
    const char* lamp;
    const char* why;         // the first line of the reply box's tooltip; empty when taken
    const char* nextRequest; // what "单次" sends next: the station later requests go to
};

void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReplyMatching : public WindowOnLine, public ::testing::WithParamInterface<MatchCase>
{
};

// The window on a pseudo-terminal, the test answering as the line would:
// only a frame that answers the request in flight changes a value box or
// the station that later requests go to.
TEST_P(ReplyMatching, OnlyAnAnswerToTheRequestChangesABox)
{
    const MatchCase& c = GetParam();
    for (const auto& [field, value] : c.typed) {
        type(field, QString::fromUtf8(value));
    }
    for (const Step& step : c.steps) {
        if (step.click != nullptr) {
            click(step.click);
            ASSERT_EQ(received(*line, 8).size(), 24U) << step.click << " sent its request";
        }
        if (step.answer != nullptr) {
            answer(step.answer);
            const QString shown =
                QString::fromLatin1(" ") + QString::fromLatin1(step.answer).trimmed();
            ASSERT_TRUE(waitForText("txtState", shown)) << step.answer;
        }
    }
    std::map<std::string, QString> expected = {
        {"txtValue_0", "0"}, {"txtsetValue_4", "1"}, {"txtStationID", "1"}, {"txtSetID_0", "1"}};
    for (const auto& [box, value] : c.shown) {
        expected[box] = value;
    }
    for (const auto& [box, value] : expected) {
        EXPECT_EQ(text(box.c_str()), value) << box;
    }
    EXPECT_EQ(text("lblErrCounter"), c.events);
    // A write's verdict comes once the whole of its echo is in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frontLamp() == c.lamp; }, 3000))
        << window->frontLamp().toStdString();
    // The reason comes first; a reply taken shows only what the frame says.
    const QString tip = control<QPlainTextEdit>("txtState")->toolTip();
    const QString why = QString::fromUtf8(c.why);
    EXPECT_EQ(tip.section(QLatin1Char('\n'), 0, 0),
              why.isEmpty() ? tip.section(QLatin1Char('\n'), 0, 0) : why)
        << tip.toStdString();
    EXPECT_EQ(tip.startsWith(QStringLiteral("应答：")), why.isEmpty()) << tip.toStdString();

    type("txtDataLength", "1");
    click("comDoOnce");
    EXPECT_EQ(received(*line, 8), c.nextRequest);
}

const char* const toStation1 = "01 03 00 00 00 01 84 0A ";

INSTANTIATE_TEST_SUITE_P(
    Exchanges, ReplyMatching,
    ::testing::Values(
        MatchCase{"GoodQueryReply",
                  {},
                  {{"comDoOnce", "01 03 02 07 08 BB B2 "}},
                  {{"txtValue_0", "180.0"}},
                  "1",
                  "imgConnected",
                  "",
                  toStation1},
        MatchCase{"ReplyFromAnotherStation",
                  {},
                  {{"comDoOnce", "02 03 02 07 08 FF B2 "}},
                  {},
                  "1",
                  "ImgYellow",
                  "应答站号 2 与请求站号 1 不符",
                  toStation1},
        MatchCase{"WrongFunctionCode",
                  {},
                  {{"comDoOnce", "01 04 02 07 08 BA C6 "}},
                  {},
                  "1",
                  "ImgYellow",
                  "应答功能码 4 与请求功能码 3 不符",
                  toStation1},
        MatchCase{"WrongByteCount",
                  {},
                  {{"comDoOnce", "01 03 04 07 08 5B B3 "}},
                  {},
                  "1",
                  "ImgYellow",
                  "应答字节数 4 与请求应答的字节数 2 不符",
                  toStation1},
        // A two-register query, then a read; the query's late reply reaches
        // the read, which waits for seven bytes.
        MatchCase{"LateQueryReplyAfterARead",
                  {{"txtDataLength", "2"}},
                  {{"comDoOnce"}, {"cmdREAD_4", "01 03 04 07 08 00 64 7B 6E "}},
                  {},
                  "1",
                  "ImgYellow",
                  "应答校验码 00 64 与计算值 5B B3 不符",
                  toStation1},
        MatchCase{"ReadReplyBehindALateOne",
                  {{"txtDataLength", "2"}},
                  {{"comDoOnce"},
                   {"cmdREAD_4", "01 03 04 07 08 00 64 7B 6E "},
                   {nullptr, "01 03 02 03 E8 B8 FA "}},
                  {{"txtsetValue_4", "1000"}},
                  "2",
                  "imgConnected",
                  "",
                  toStation1},
        MatchCase{"StrayFrameAfterAQueryReply",
                  {},
                  {{"comDoOnce", "01 03 02 07 08 BB B2 "}, {nullptr, "01 03 02 03 84 B8 D7 "}},
                  {{"txtValue_0", "180.0"}},
                  "2",
                  "imgConnected",
                  "本次请求的应答已处理，之后收到的字节不予解码",
                  toStation1},
        MatchCase{"GoodAddressReply",
                  {},
                  {{"cmdReadAdd", "FA 25 01 07 61 65 "}},
                  {{"txtStationID", "7"}, {"txtSetID_0", "7"}},
                  "1",
                  "imgConnected",
                  "",
                  "07 03 00 00 00 01 84 6C "},
        MatchCase{"StrayBytesAfterAnAddressReply",
                  {},
                  {{"cmdReadAdd", "FA 25 01 07 61 65 "}, {nullptr, "12 34 56 78 9A BC "}},
                  {{"txtStationID", "7"}, {"txtSetID_0", "7"}},
                  "2",
                  "imgConnected",
                  "本次请求的应答已处理，之后收到的字节不予解码",
                  "07 03 00 00 00 01 84 6C "},
        MatchCase{"StrayBytesAsTheAddressReply",
                  {},
                  {{"cmdReadAdd", "12 34 56 78 9A BC "}},
                  {},
                  "1",
                  "imgConnected",
                  "应答校验码 9A BC 与计算值 7B 10 不符",
                  toStation1},
        MatchCase{"AddressReplyWithBadCrc",
                  {},
                  {{"cmdReadAdd", "FA 25 01 07 61 66 "}},
                  {},
                  "1",
                  "imgConnected",
                  "应答校验码 61 66 与计算值 61 65 不符",
                  toStation1},
        MatchCase{"ChangeEcho",
                  {{"txtSetID_1", "2"}},
                  {{"cmdChangeID", "01 06 0B 00 00 02 0A 2F "}},
                  {{"txtStationID", "2"}, {"txtSetID_0", "2"}},
                  "1",
                  "imgConnected",
                  "",
                  "02 03 00 00 00 01 84 39 "},
        // Not confirmed: told as a failed command.
        MatchCase{"ChangeEchoWithBadCrc",
                  {{"txtSetID_1", "2"}},
                  {{"cmdChangeID", "01 06 0B 00 00 02 0A 2E "}},
                  {},
                  "1",
                  "imgNotConnected",
                  "应答校验码 0A 2E 与计算值 0A 2F 不符",
                  toStation1},
        // Shown once the line falls silent, and nothing else: no value,
        // count or lamp changes for a reply that never completes.
        MatchCase{"ReplyCutShort",
                  {},
                  {{"comDoOnce", "01 03 02 07 "}},
                  {},
                  "0",
                  "ImgYellow",
                  "",
                  toStation1},
        MatchCase{"GoodParameterReply",
                  {},
                  {{"cmdREAD_4", "01 03 02 03 E8 B8 FA "}},
                  {{"txtsetValue_4", "1000"}},
                  "1",
                  "imgConnected",
                  "",
                  toStation1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

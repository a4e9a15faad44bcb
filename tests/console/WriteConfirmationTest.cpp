/*
 * Sends one register write over a pseudo-terminal and checks how a WriteConfirmation judges what
 * comes back. Each case feeds the line its pieces, may send another request after them, and then
 * expects exactly one signal: confirmed with the reply, or failed with a message and the reply.
 * The text box handed to the confirmation must keep its value in the first case and get its old
 * one back in the second.
 */
#include "console/WriteConfirmation.h"

#include "serial/CommOnPty.h"
#include "support/HexBytes.h"

#include <QLineEdit>
#include <QSignalSpy>

namespace {

using namespace console;

// The frame "设置" sends to station 2 for 1500, and what the line brings back.
const rtu::RequestFrame kWrite = {0x02, 0x06, 0x0A, 0x05, 0x05, 0xDC, 0x98, 0xE9};

struct EchoCase
{
    const char* name;
    std::vector<const char*> pieces; // as the line brings them
    bool nextRequest;                // another request goes out after them
    const char* message;             // empty: confirmed
    const char* reply;               // what came back of it
};

void PrintTo(const EchoCase& c, std::ostream* out)
{
    *out << c.name;
}

class WriteConfirmationTest : public CommOnPty, public ::testing::WithParamInterface<EchoCase>
{
protected:
    void SetUp() override
    {
        CommOnPty::SetUp();
        ASSERT_TRUE(comm.setPortOpen(true)) << comm.openError().toStdString();
    }

    WriteConfirmation confirmation{comm};
};

TEST_P(WriteConfirmationTest, SaysHowTheWriteEnded)
{
    const EchoCase& c = GetParam();
    QLineEdit box(QStringLiteral("1500"));
    QSignalSpy confirmed(&confirmation, &WriteConfirmation::confirmed);
    QSignalSpy failed(&confirmation, &WriteConfirmation::failed);
    ASSERT_TRUE(comm.Output(QByteArray(reinterpret_cast<const char*>(kWrite.data()), 8)));
    // The box shows 1500 and nothing in the test sets it to 1000, so finding 1000 there later
    // proves the confirmation restored it.
    confirmation.expect(kWrite, QStringLiteral("设置"), {{&box, QStringLiteral("1000")}});
    EXPECT_TRUE(confirmation.waiting());
    for (const char* piece : c.pieces) {
        // Counted before the write, so that bytes arriving at once are not missed. Waiting for
        // each piece keeps the pieces apart: in TheEchoInPieces the count grows by 6, 1 and 2.
        const int before = comm.InBufferCount();
        const auto bytes = hex(piece);
        line.write(bytes);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return comm.InBufferCount() >= before + static_cast<int>(bytes.size()); }, 2000));
    }
    if (c.nextRequest) {
        // The length is explicit because the frame holds zero bytes; without it the array would
        // end after 02 03.
        ASSERT_TRUE(comm.Output(QByteArray("\x02\x03\x00\x00\x00\x01\x84\x39", 8)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed.count() + failed.count() == 1; }, 3000));
    EXPECT_FALSE(confirmation.waiting());
    const QString message = QString::fromUtf8(c.message);
    if (message.isEmpty()) {
        ASSERT_EQ(confirmed.count(), 1);
        // toHex writes lower case, hence the spelling of the expected replies. TheEchoInPieces
        // brings nine bytes but reports eight: the trailing 55 is left out.
        EXPECT_EQ(confirmed.at(0).at(0).toByteArray().toHex(' '), QByteArray(c.reply));
        EXPECT_EQ(box.text(), "1500") << "a confirmed write changes nothing";
    } else {
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), message);
        EXPECT_EQ(failed.at(0).at(1).toByteArray().toHex(' '), QByteArray(c.reply));
        EXPECT_EQ(box.text(), "1000") << "put back";
    }
    ASSERT_TRUE(runQueuedCalls());
    EXPECT_EQ(confirmed.count() + failed.count(), 1) << "told once";
}

// An exception carries the function code plus 0x80, so 06 comes back as 86, then the code 03. With
// its last byte 62 instead of 61 the same frame gets only the general message.
INSTANTIATE_TEST_SUITE_P(
    Replies, WriteConfirmationTest,
    ::testing::Values(
        EchoCase{"TheEcho", {"02 06 0A 05 05 DC 98 E9"}, false, "", "02 06 0a 05 05 dc 98 e9"},
        EchoCase{"TheEchoInPieces",
                 {"02 06 0A 05 05 DC", "98", "E9 55"},
                 false,
                 "",
                 "02 06 0a 05 05 dc 98 e9"},
        EchoCase{"AnException",
                 {"02 86 03 F2 61"},
                 false,
                 "设置失败：传感器以异常应答 03（非法数据值）",
                 "02 86 03 f2 61"},
        EchoCase{"AnExceptionWithABadCrc",
                 {"02 86 03 F2 62"},
                 false,
                 "设置失败：传感器未确认",
                 "02 86 03 f2 62"},
        EchoCase{"AnotherValue",
                 {"02 06 0A 05 03 E8 9A 9E"},
                 false,
                 "设置失败：传感器未确认",
                 "02 06 0a 05 03 e8 9a 9e"},
        EchoCase{"TheEchoCutShortThenTheNextRequest",
                 {"02 06 0A 05 05 DC"},
                 true,
                 "设置失败：传感器未确认",
                 "02 06 0a 05 05 dc"},
        EchoCase{"NothingWithinTheTimeout", {}, false, "设置失败：传感器未确认", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

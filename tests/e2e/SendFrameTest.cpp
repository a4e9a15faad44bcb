#include "console/WindowFixture.h"

#include "SimulatedSensor.h"
#include "console/FrameSender.h"
#include "console/MessageTexts.h"
#include "console/QuietLineGate.h"
#include "console/frmTraffic.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QTableView>

#include <algorithm>

namespace {

using namespace console;

using namespace std::chrono_literals;

// Generous for the sanitizer build on a loaded machine; every wait ends as
// soon as its condition holds.
constexpr int kWaitMs = 10000;

// The real window on COM4 with the simulated sensor paced at the wire, the
// line monitor open and its "发送帧…" given the window's gate and serial
// component, as the window does where it builds its monitor.
class SendFrame : public WindowTest
{
protected:
    void start(sim::SensorOptions options = {})
    {
        options.pace = true;
        options.direction = 1800;
        sensor = std::make_unique<sim::SimulatedSensor>(folder.path().toStdString(), 4, options);
        writeCommSet(QStringLiteral("4,%1\r\n").arg(options.lineRate).toLatin1());
        openWindow();
        ASSERT_TRUE(window->comm().PortOpen());
        click("cmdTraffic");
        monitor = window->findChild<frmTraffic*>(QStringLiteral("frmTraffic"));
        ASSERT_NE(monitor, nullptr);
        gate = window->findChild<QuietLineGate*>();
        ASSERT_NE(gate, nullptr);

        QTest::mouseClick(monitor->findChild<QPushButton*>(QStringLiteral("cmdSendFrame")),
                          Qt::LeftButton);
        dialog = monitor->findChild<QDialog*>(QStringLiteral("frmSendFrame"));
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        hex = dialog->findChild<QLineEdit*>(QStringLiteral("txtFrameHex"));
        ASSERT_NE(hex, nullptr);
    }

    void TearDown() override
    {
        if (window) {
            click("cmdStopOnce");
        }
        sensor.reset();
    }

    // Typed as the operator types: keys, or what an input method commits.
    void typeFrame(const QString& text)
    {
        hex->selectAll();
        QTest::keyClick(hex, Qt::Key_Delete);
        const bool ascii =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            QTest::keyClicks(hex, text);
        } else {
            QInputMethodEvent committed;
            committed.setCommitString(text);
            QCoreApplication::sendEvent(hex, &committed);
        }
    }

    QString dialogText(const char* name) const
    {
        auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }

    // The monitor's rows, as the operator reads them.
    std::vector<QStringList> rows() const
    {
        monitor->syncNow();
        const QAbstractItemModel* model =
            monitor->findChild<QTableView*>(QStringLiteral("lstFrames"))->model();
        std::vector<QStringList> out;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c) {
                row << model->index(r, c).data().toString();
            }
            out.push_back(row);
        }
        return out;
    }

    bool waitForRows(std::size_t count)
    {
        return QTest::qWaitFor([&] { return rows().size() >= count; }, kWaitMs);
    }

    std::vector<sim::Exchange> requestsHeard() const
    {
        auto log = sensor->log();
        std::vector<sim::Exchange> out;
        std::copy_if(log.begin(), log.end(), std::back_inserter(out),
                     [](const auto& e) { return e.kind == sim::Exchange::Kind::Request; });
        return out;
    }

    static std::string hexOf(const std::vector<std::uint8_t>& bytes)
    {
        std::string text;
        for (std::uint8_t b : bytes) {
            static const char digits[] = "0123456789ABCDEF";
            text += text.empty() ? "" : " ";
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    }

    // Every reply the sensor put on the line went out whole, with nothing
    // coming in meanwhile.
    void expectNothingTalkedOver() const
    {
        for (const auto& e : sensor->log()) {
            if (e.kind == sim::Exchange::Kind::Reply) {
                EXPECT_FALSE(e.talkedOverAt.has_value())
                    << "a frame came in while the reply " << hexOf(e.bytes) << " went out";
                EXPECT_TRUE(e.lastByteAt.has_value()) << hexOf(e.bytes);
            }
            EXPECT_NE(e.kind, sim::Exchange::Kind::Abandoned) << hexOf(e.bytes);
        }
    }

    std::unique_ptr<sim::SimulatedSensor> sensor;
    frmTraffic* monitor = nullptr;
    QuietLineGate* gate = nullptr;
    QDialog* dialog = nullptr;
    QLineEdit* hex = nullptr;
};

TEST_F(SendFrame, ATypedFrameGoesOutWithItsCrcAndItsReplyIsARowWithItsMeaning)
{
    start();
    auto* crc = dialog->findChild<QCheckBox*>(QStringLiteral("chkAddCrc"));
    ASSERT_NE(crc, nullptr);
    EXPECT_TRUE(crc->isChecked()) << "on by default";

    // The coefficient register, read as an integrator would.
    typeFrame("01 03 00 05 00 01");
    EXPECT_TRUE(dialogText("lblFramePreview").startsWith("将发送 8 字节：01 03 00 05 00 01 94 0B"))
        << dialogText("lblFramePreview").toStdString();
    QTest::keyClick(hex, Qt::Key_Return);
    ASSERT_TRUE(waitForRows(2));
    auto shown = rows();
    EXPECT_EQ(shown[0][1], "发送");
    EXPECT_EQ(shown[0][2], "01 03 00 05 00 01 94 0B");
    EXPECT_TRUE(shown[0][3].startsWith("请求：读保持寄存器 (03)")) << shown[0][3].toStdString();
    EXPECT_EQ(shown[1][1], "接收");
    EXPECT_EQ(shown[1][2], "01 03 02 03 E8 B8 FA");
    EXPECT_TRUE(shown[1][3].contains("0x0005 = 1000")) << shown[1][3].toStdString();
    EXPECT_EQ(shown[1][4], "正确");
    EXPECT_TRUE(dialogText("lblSendState").contains("已发送：01 03 00 05 00 01 94 0B"))
        << dialogText("lblSendState").toStdString();
    ASSERT_EQ(requestsHeard().size(), 1U);

    // The designed window takes nothing from it: no box, no count, no lamp.
    EXPECT_EQ(text("txtValue_0"), "0");
    EXPECT_EQ(text("txtsetValue_4"), "1");
    EXPECT_EQ(text("lblErrCounter"), "0");
    EXPECT_EQ(text("txtState"), "");
    EXPECT_TRUE(boxes.empty());

    // Without the CRC, as typed: full-width digits from a Chinese input
    // method count as digits.
    QTest::mouseClick(crc, Qt::LeftButton);
    EXPECT_FALSE(crc->isChecked());
    typeFrame(QStringLiteral("ＦＡ　２５　０２　００　００　０１　９９　ＦＥ"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdSendNow")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitForRows(4));
    shown = rows();
    EXPECT_EQ(shown[2][2], "FA 25 02 00 00 01 99 FE");
    EXPECT_EQ(shown[3][1], "接收");
    EXPECT_TRUE(shown[3][2].startsWith("FA 25 01 01")) << shown[3][2].toStdString();

    // The window's own requests go on as before.
    click("comDoOnce");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, kWaitMs));
    EXPECT_EQ(text("lblErrCounter"), "1");
    EXPECT_EQ(window->frontLamp(), "imgConnected");
    expectNothingTalkedOver();
}

struct RefusalCase
{
    QString typed;
    QString message;
};

TEST_F(SendFrame, TextThatIsNotHexOrTooLongIsRefusedAndNothingGoesOut)
{
    start();
    QString tooLong;
    for (int i = 0; i < 255; ++i) {
        tooLong += QStringLiteral("00 ");
    }
    for (const RefusalCase& c : {
             RefusalCase{"01 03 0G 00", "报文未发送：第 8 个字符“G”不是十六进制数字"},
             RefusalCase{"01 03 100", "报文未发送：从第 7 个字符起的数字个数为奇数，分不成字节"},
             RefusalCase{"", "报文未发送：请输入要发送的报文，如 01 03 00 00 00 01"},
             RefusalCase{tooLong, "报文未发送：报文共 257 字节（含 CRC），一帧最多 256 字节"},
         }) {
        boxes.clear();
        typeFrame(c.typed);
        QTest::keyClick(hex, Qt::Key_Return);
        ASSERT_EQ(boxes.size(), 1U) << c.typed.toStdString();
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    }
    // What would go out had it been typed right: a frame that is sent
    // afterwards is the first the sensor hears.
    typeFrame("01 03 00 00 00 01");
    QTest::keyClick(hex, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsHeard().empty(); }, kWaitMs));
    EXPECT_EQ(hexOf(requestsHeard().front().bytes), "01 03 00 00 00 01 84 0A");
    EXPECT_EQ(rows().front()[2], "01 03 00 00 00 01 84 0A");
}

TEST_F(SendFrame, AClosedPortIsSaidAndNothingIsSent)
{
    start();
    pick("Combo1", 8); // COM9: nothing there
    ASSERT_FALSE(window->comm().PortOpen());
    typeFrame("01 03 00 00 00 01");
    QTest::keyClick(hex, Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(boxes[0].text.startsWith("串口未打开，报文未发送")) << boxes[0].text.toStdString();
    EXPECT_TRUE(dialogText("lblSendState").startsWith("串口未打开"));
    EXPECT_TRUE(requestsHeard().empty());
}

// Both ways round: a typed frame waits for the reply of the window's request
// still coming in, and the window's request waits for the typed frame's.
TEST_F(SendFrame, NeitherSideTalksOverTheOthersReply)
{
    // At 4800 baud a reply of 24 registers, 53 bytes, is 110 ms on the wire,
    // and the silence that ends a frame 8 ms: room for a loaded machine's
    // hiccups in the simulated sensor's pacing, which the rule would rightly
    // take for the end of its reply.
    start({.lineRate = 4800});
    type("txtDataLength", "24");
    click("comDoOnce");
    typeFrame("01 03 00 05 00 01");
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(gate->held(), 1U) << "held while the query's reply is still to come";
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsHeard().size() == 2; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("txtValue_0") == "180.0"; }, kWaitMs))
        << "the query's reply was the window's";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().InBufferCount() == 7; }, kWaitMs))
        << "and the typed frame's reply is in";

    // The typed frame's reply of 53 bytes is coming in when the window's
    // query falls due: the query waits for its end.
    type("txtDataLength", "1");
    typeFrame("01 03 00 00 00 18");
    const QString events = text("lblErrCounter");
    QTest::keyClick(hex, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->comm().InBufferCount() > 0; }, kWaitMs));
    click("comDoOnce");
    ASSERT_LT(window->comm().InBufferCount(), 53) << "the reply was still arriving";
    EXPECT_EQ(gate->held(), 1U) << "held while the typed frame's reply comes in";
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsHeard().size() == 4; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("lblErrCounter") != events; }, kWaitMs));
    EXPECT_EQ(text("lblErrCounter").toInt(), events.toInt() + 1) << "the query's one reply";
    EXPECT_EQ(text("txtState"), " 01 03 02 07 08 BB B2");
    // The query went out after the typed frame, whose reply the sensor put
    // on the line whole (below).
    const auto shown = rows();
    const auto sent = [&](const QString& hex) {
        return std::find_if(shown.begin(), shown.end(),
                            [&](const QStringList& row) { return row[2] == hex; });
    };
    ASSERT_NE(sent("01 03 00 00 00 18 45 C0"), shown.end());
    ASSERT_NE(sent("01 03 00 00 00 01 84 0A"), shown.end());
    EXPECT_LT(sent("01 03 00 00 00 18 45 C0"), sent("01 03 00 00 00 01 84 0A"));
    expectNothingTalkedOver();
}

} // namespace

/*
 * Puts frames as hex text into a request box and a reply box and checks the tool tips that explain
 * them. Changing a box's text is enough to renew its tip.
 */
#include "console/MeaningTips.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace console;

TEST(MeaningTips, EachBoxSaysWhatItsFrameMeansAndItsCrc)
{
    QLineEdit requestBox;
    QPlainTextEdit replyBox;
    std::vector<std::uint8_t> request = {0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x39};
    MeaningTips tips(requestBox, replyBox, [&] { return std::span<const std::uint8_t>(request); });

    requestBox.setText("02 03 00 00 00 01 84 39 ");
    const QStringList asked = requestBox.toolTip().split('\n');
    ASSERT_EQ(asked.size(), 2) << requestBox.toolTip().toStdString();
    EXPECT_TRUE(asked[0].contains("站 2")) << asked[0].toStdString();
    EXPECT_TRUE(asked[1].startsWith("CRC ")) << asked[1].toStdString();

    // The data bytes 07 08 are 1800, shown in tenths as 180.0.
    replyBox.setPlainText(" 02 03 02 07 08 FF B2");
    EXPECT_TRUE(replyBox.toolTip().contains("180.0")) << replyBox.toolTip().toStdString();
    // The prefix becomes a line of its own above the decoded meaning.
    tips.prefixReplyTip(QStringLiteral("本次请求的应答已处理，之后收到的字节不予解码"));
    EXPECT_TRUE(replyBox.toolTip().startsWith("本次请求的应答已处理，之后收到的字节不予解码\n"));

    // Empty, blank or non-hex text must also clear the tip left by the frame before.
    for (const char* none : {"", "   ", "01 G3"}) {
        requestBox.setText(none);
        EXPECT_EQ(requestBox.toolTip(), "") << none;
    }
}

} // namespace

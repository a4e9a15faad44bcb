#include "console/MessageBoxes.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace console;

MessageBoxRequest box(const QString& text)
{
    MessageBoxRequest request;
    request.text = text;
    return request;
}

// Boxes shown one after another and one inside another (a box's event loop
// runs the next handler): the seam counts them.
TEST(MessageBoxes, CountsTheOpenBoxes)
{
    std::vector<int> openWhileShown;
    std::function<void()> inside;
    MessageBoxes* seam = nullptr;
    MessageBoxes boxes(
        [&](const MessageBoxRequest&) {
            openWhileShown.push_back(seam->open());
            if (auto nested = std::exchange(inside, nullptr)) {
                nested();
            }
        },
        nullptr);
    seam = &boxes;

    boxes.show(box(QStringLiteral("一")));
    inside = [&] { boxes.show(box(QStringLiteral("三"))); };
    boxes.show(box(QStringLiteral("二")));
    EXPECT_EQ(openWhileShown, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(boxes.open(), 0);
}

// Boxes about the line stay open until the tool closes them, every one of
// them at once, and the seam says so once the last has returned; a box shown
// the ordinary way is the operator's to close.
TEST(MessageBoxes, TheToolClosesTheBoxesAboutTheLine)
{
    std::vector<QString> closedByTool;
    std::function<void()> inside;
    MessageBoxes* seam = nullptr;
    MessageBoxes boxes(
        [&](const MessageBoxRequest& request) {
            if (auto nested = std::exchange(inside, nullptr)) {
                nested();
            }
            if (request.toolClose) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return request.toolClose->done(); }, 2000));
                closedByTool.push_back(request.text);
            }
        },
        nullptr);
    seam = &boxes;
    QSignalSpy closed(&boxes, &MessageBoxes::lineBoxesClosed);

    // The line comes back while another box is open inside one about it.
    inside = [&] {
        inside = [&] {
            EXPECT_EQ(seam->lineBoxesOpen(), 1);
            EXPECT_EQ(seam->open(), 2);
            QTimer::singleShot(0, seam, [&] { seam->closeLineBoxes(); });
        };
        boxes.show(box(QStringLiteral("保存成功")));
    };
    boxes.showUntilLineBack(box(QStringLiteral("打开串口出错")));
    EXPECT_EQ(closedByTool, std::vector<QString>{"打开串口出错"});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(boxes.lineBoxesOpen(), 0);
    EXPECT_EQ(boxes.open(), 0);
}

} // namespace

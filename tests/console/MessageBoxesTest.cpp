#include "console/MessageBoxes.h"

#include <QSignalSpy>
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
// runs the next handler): the seam counts them and says when the last one
// has closed, once.
TEST(MessageBoxes, CountsTheOpenBoxesAndSaysWhenTheLastHasClosed)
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
    QSignalSpy allClosed(&boxes, &MessageBoxes::allClosed);

    boxes.show(box(QStringLiteral("一")));
    EXPECT_EQ(allClosed.count(), 1);
    inside = [&] { boxes.show(box(QStringLiteral("三"))); };
    boxes.show(box(QStringLiteral("二")));
    EXPECT_EQ(openWhileShown, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(allClosed.count(), 2) << "once for the outer box, not for the inner one";
    EXPECT_EQ(boxes.open(), 0);
}

} // namespace

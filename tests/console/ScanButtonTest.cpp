/*
 * Checks the scan button on the main window and the dialog it opens. One test compares the
 * geometry and captions inside the button's frame, so that the button neither moves nor covers the
 * other controls. The other follows the dialog from its first opening through closing and
 * reopening.
 */
#include "WindowFixture.h"

#include "console/Twips.h"
#include "console/frmScan.h"

#include <QGroupBox>

namespace {

using namespace console;

TEST_F(WindowTest, ScanButtonTakesFreeSpaceOfTheAddressFrame)
{
    openWindow();
    auto* frame = control<QGroupBox>("Frame12");
    auto* scan = control<QPushButton>("cmdScan");
    ASSERT_EQ(scan->parentWidget(), frame);
    EXPECT_EQ(scan->text(), "搜索设备…");
    EXPECT_TRUE(frame->rect().contains(scan->geometry()));

    // The frame's designed controls keep their places and texts.
    const std::tuple<const char*, QRect, const char*> designed[] = {
        {"Label2_7", twipsRect(360, 480, 1575, 255), "将地址       改为"},
        {"txtSetID_0", twipsRect(960, 480, 435, 270), "1"},
        {"txtSetID_1", twipsRect(2280, 480, 555, 270), "1"},
        {"cmdChangeID", twipsRect(4080, 240, 1215, 495), "执行"},
        {"cmdReadAdd", twipsRect(4080, 840, 1215, 495), "读地址"},
        {"Label2_13", twipsRect(360, 960, 1815, 255), "地址值范围为：1-249"},
    };
    // Captions of push buttons are read from the button itself, those of other controls through
    // the fixture's text().
    for (const auto& [name, place, caption] : designed) {
        const auto* widget = control<QWidget>(name);
        EXPECT_EQ(widget->geometry(), place) << name;
        const auto* button = qobject_cast<const QPushButton*>(widget);
        EXPECT_EQ(button ? button->text() : text(name), QString::fromUtf8(caption)) << name;
    }
    // Nothing else of the frame lies under the button, and its caption fits.
    for (const QWidget* other : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Only direct children are compared, since their geometry is in the frame's coordinates
        // just as the button's is.
        if (other != scan) {
            EXPECT_FALSE(other->geometry().intersects(scan->geometry()))
                << other->objectName().toStdString();
        }
    }
    // Leaves at least 8 pixels of the button's width beside the caption.
    EXPECT_LE(scan->fontMetrics().horizontalAdvance(scan->text()), scan->width() - 8);
}

TEST_F(WindowTest, ScanDialogIsBuiltWhenFirstOpenedAndOnlyOnce)
{
    openWindow();
    // No dialog exists until the button is clicked.
    EXPECT_EQ(window->findChild<frmScan*>(), nullptr);
    click("cmdScan");
    auto* dialog = window->findChild<frmScan*>("frmScan");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    const std::pair<const char*, const char*> defaults[] = {
        {"txtFrom", "1"}, {"txtTo", "35"}, {"txtTimeout", "100"}};
    for (const auto& [name, value] : defaults) {
        auto* field = dialog->findChild<QLineEdit*>(name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_EQ(field->text(), value) << name;
    }
    // Closing must only hide the dialog: the same pointer is used again below, and the second
    // click has to show that object and not build another.
    dialog->close();
    click("cmdScan");
    EXPECT_EQ(window->findChildren<frmScan*>().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
}

} // namespace

/*
 * Opens the main window and compares its controls with fixed positions, captions and default
 * texts. Controls are looked up by object name, so renaming one breaks these tests even if the
 * window looks the same. The geometry checks work in window coordinates in the first test and in
 * frame coordinates in the last, because the buttons there are compared with their siblings.
 */
#include "WindowFixture.h"

#include <QGroupBox>

namespace {

TEST_F(WindowTest, ControlsStandWhereTheDesignPutsThem)
{
    openWindow();
    EXPECT_EQ(window->windowTitle(), "WX7140D风向传感器工具软件");
    EXPECT_EQ(window->size(), QSize(821, 444));
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    // A control's own geometry is relative to its parent frame, so its corner is mapped to the
    // window before it is compared.
    const auto placeOf = [&](const char* name) {
        const QWidget* widget = control<QWidget>(name);
        return QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
    };
    // Built from two corners, both inclusive: x 224 to 335 and y 296 to 335 make a button 112 wide
    // and 40 high.
    EXPECT_EQ(placeOf("comDoOnce"), QRect(QPoint(224, 296), QPoint(335, 335)));
    EXPECT_EQ(placeOf("txtStationID"), QRect(64, 32, 33, 18));
    EXPECT_EQ(placeOf("txtState"), QRect(72, 392, 729, 41));

    const QRect frame3 = placeOf("Frame3");
    EXPECT_GE(frame3.top(), 444) << "below the initial client area";
    // Frame3 starts at or below y 444, outside the initial height, and has to fit whole once the
    // window is 560 high.
    window->resize(821, 560);
    EXPECT_TRUE(window->rect().contains(frame3));
    EXPECT_TRUE(control<QLineEdit>("txtValue_1")->isVisibleTo(window.get()));
}

TEST_F(WindowTest, CaptionsAndDefaults)
{
    openWindow();
    const std::pair<const char*, const char*> texts[] = {
        {"txtFunID", "3"},       {"txtStartID", "0"},      {"txtDataLength", "1"},
        {"txtTimerSet", "1000"}, {"txtsetValue_4", "1"},   {"txtSetID_0", "1"},
        {"txtSetID_1", "1"},     {"txtValue_0", "0"},      {"lblErrCounter", "0"},
        {"lblCounter", "0"},     {"Label8_1", "超始地址"}, {"Label2_13", "地址值范围为：1-249"},
        {"txtCommand", ""},      {"txtState", ""},
    };
    for (const auto& [name, expected] : texts) {
        EXPECT_EQ(text(name), QString::fromUtf8(expected)) << name;
    }
    EXPECT_EQ(control<QGroupBox>("Frame11")->title(), "数据查询操作");
    EXPECT_EQ(control<QPushButton>("cmdREAD_4")->text(), "读出");
    EXPECT_EQ(control<QLabel>("lblErrCounter")->toolTip(), "误码率");
    EXPECT_EQ(control<QLabel>("lblCounter")->toolTip(), "测试统计");
    // Rows count from 0, so row 15 is the sixteenth port.
    EXPECT_EQ(control<QComboBox>("Combo1")->itemText(15), "COM16");
    EXPECT_EQ(control<QComboBox>("Combo2")->itemText(2), "14400");
    // Control arrays have exactly the design's members.
    EXPECT_EQ(window->findChild<QWidget*>("txtValue_2"), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>("txtsetValue_0"), nullptr);
}

TEST_F(WindowTest, ExactlyOneLampIsInFront)
{
    openWindow();
    EXPECT_EQ(window->frontLamp(), "imgNotConnected") << "no port at start";
    const QWidget* red = control<QWidget>("imgNotConnected");
    for (const char* lamp : {"ImgYellow", "imgConnected"}) {
        // The lamps share one top left corner, so which of them is seen depends on the stacking
        // order alone.
        EXPECT_EQ(control<QWidget>(lamp)->geometry().topLeft(), red->geometry().topLeft());
        EXPECT_EQ(control<QWidget>(lamp)->toolTip(), "数据采集通讯状态指示");
    }
}

// The buttons of the wind window and the verification share the frame's
// free strip below the picture box, apart from each other and the design.
TEST_F(WindowTest, WindAndVerifyButtonsSitInTheFreeStripOfTheObservationFrame)
{
    openWindow();
    const QWidget* frame = control<QWidget>("Frame2");
    for (const auto& [name, caption] :
         {std::pair{"cmdWind", "风向趋势…"}, {"cmdVerify", "校验…"}}) {
        auto* button = control<QPushButton>(name);
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        ASSERT_EQ(button->parentWidget(), frame) << name;
        // One pixel is taken off each side, so a button touching the frame's border fails.
        EXPECT_TRUE(frame->rect().adjusted(1, 1, -1, -1).contains(button->geometry()))
            << name << ": inside the frame's border";
        // QRect's bottom is the last row inside: the picture box at 16 with height 105 ends at
        // 120, and a button may start from 121.
        EXPECT_GE(button->geometry().top(),
                  control<QWidget>("PictureShow")->geometry().bottom() + 1)
            << name << ": below the picture box";
        // The frame's children can include objects that are not widgets, which the cast turns to
        // null. Both new buttons are among the siblings, so they are checked against each other
        // too.
        for (const QObject* child : frame->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (sibling != nullptr && sibling != button) {
                EXPECT_FALSE(sibling->geometry().intersects(button->geometry()))
                    << name << " and " << sibling->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(control<QWidget>("cmdWind")->geometry(), QRect(16, 124, 97, 23));
    EXPECT_EQ(control<QWidget>("PictureShow")->geometry(), QRect(16, 16, 353, 105));
}

} // namespace

#include "console/PanelCacheStyle.h"

#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using namespace console;

// A grey holder with one large centred box, as the window's value box sits.
struct Holder
{
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    QLineEdit* box = new QLineEdit(QStringLiteral("0"), widget.get());

    explicit Holder(bool cached)
    {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        widget->resize(200, 80);
        box->setGeometry(20, 10, 153, 52);
        box->setAlignment(Qt::AlignCenter);
        QFont font = box->font();
        font.setPointSize(36);
        box->setFont(font);
        if (cached) {
            box->setStyle(new PanelCacheStyle(box));
        }
    }

    QImage picture() const
    {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        widget->render(&image);
        return image;
    }
};

// Whatever changes about the box, the copied panel shows exactly what the
// style draws itself: never the panel of a size, state or palette gone by.
TEST(PanelCacheStyle, CopiesShowWhatTheStyleDraws)
{
    const struct
    {
        const char* what;
        std::function<void(QLineEdit*)> change;
    } cases[] = {
        {"new text", [](QLineEdit* box) { box->setText(QStringLiteral("359.9")); }},
        {"resized", [](QLineEdit* box) { box->resize(120, 40); }},
        {"disabled", [](QLineEdit* box) { box->setEnabled(false); }},
        {"read-only", [](QLineEdit* box) { box->setReadOnly(true); }},
        {"no frame", [](QLineEdit* box) { box->setFrame(false); }},
        {"other base colour",
         [](QLineEdit* box) {
             QPalette palette = box->palette();
             palette.setColor(QPalette::Base, Qt::yellow);
             box->setPalette(palette);
         }},
        {"other holder colour",
         [](QLineEdit* box) {
             QWidget* holder = box->parentWidget();
             QPalette palette = holder->palette();
             palette.setColor(QPalette::Window, Qt::darkCyan);
             holder->setPalette(palette);
         }},
    };
    for (const auto& c : cases) {
        Holder cached(true);
        Holder plain(false);
        ASSERT_EQ(cached.picture(), plain.picture()) << "before: " << c.what;
        c.change(cached.box);
        c.change(plain.box);
        const QImage expected = plain.picture();
        EXPECT_EQ(cached.picture(), expected) << c.what << ", first picture";
        EXPECT_EQ(cached.picture(), expected) << c.what << ", copied";
    }
}

// A holder that leaves its background to its own parent gives no plain
// colour to draw the panel on: the style then draws it every time.
TEST(PanelCacheStyle, DrawsAsUsualOnAHolderWithoutBackground)
{
    Holder cached(true);
    Holder plain(false);
    cached.widget->setAutoFillBackground(false);
    plain.widget->setAutoFillBackground(false);
    EXPECT_EQ(cached.picture(), plain.picture());
    cached.box->setText(QStringLiteral("12.5"));
    plain.box->setText(QStringLiteral("12.5"));
    EXPECT_EQ(cached.picture(), plain.picture());
}

} // namespace

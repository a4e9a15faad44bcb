#pragma once

#include <QImage>
#include <QPalette>
#include <QProxyStyle>

namespace console {

// The application's style, except that a line edit's panel (its frame, the
// rounded outline and the inner shadow, antialiased) is drawn once and then
// copied while nothing it depends on changes. Set on a box whose text
// changes with every poll: the text changes, the panel never does, and
// drawing it cost more than the text.
//
// The panel is drawn onto the parent's plain background, as on screen, so
// the copy has the same pixels; a box whose parent does not fill its
// background gets the panel drawn as usual.
class PanelCacheStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit PanelCacheStyle(QObject* parent);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    struct Key
    {
        QRect rect;
        State state;
        qint64 palette = 0;
        QRgb beneath = 0;
        int lineWidth = 0;
        int midLineWidth = 0;
        int features = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal pixelRatio = 1;
        QImage::Format format = QImage::Format_Invalid;

        bool operator==(const Key&) const = default;
    };

    mutable Key m_key;
    mutable QImage m_panel;
};

} // namespace console

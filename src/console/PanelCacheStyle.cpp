/*
 * Draws a line edit's panel into m_panel on the first call and blits that image on later ones
 * while the Key stays equal. A call the cache can't serve goes to the base style. The image and
 * its key are mutable because drawing is const.
 */
#include "console/PanelCacheStyle.h"

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace console {

// QProxyStyle takes ownership of its base style, so it gets a fresh instance made by name, not the
// application's own object.
PanelCacheStyle::PanelCacheStyle(QObject* parent)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
{
    setParent(parent);
}

void PanelCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QWidget* parent = widget != nullptr ? widget->parentWidget() : nullptr;
    const QPaintDevice* device =
        painter->paintEngine() != nullptr ? painter->paintEngine()->paintDevice() : nullptr;
    if (element != PE_PanelLineEdit || frame == nullptr || parent == nullptr ||
        !parent->autoFillBackground() || device == nullptr ||
        device->devType() != QInternal::Image || frame->rect != widget->rect()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QColor beneath = parent->palette().color(parent->backgroundRole());
    const Key key{frame->rect,
                  frame->state,
                  frame->palette.cacheKey(),
                  beneath.rgba(),
                  frame->lineWidth,
                  frame->midLineWidth,
                  static_cast<int>(frame->features),
                  frame->direction,
                  painter->device()->devicePixelRatio(),
                  static_cast<const QImage*>(device)->format()};
    // A translucent background would let what lies under the parent show through, which the key
    // can't track.
    if (beneath.alpha() != 255) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (m_panel.isNull() || !(key == m_key)) {
        // Sized in device pixels: a 100 by 20 panel at ratio 1.5 becomes 150 by 30.
        m_panel = QImage((QSizeF(frame->rect.size()) * key.pixelRatio).toSize(), key.format);
        m_panel.setDevicePixelRatio(key.pixelRatio);
        m_panel.fill(beneath);
        QPainter onPanel(&m_panel);
        QStyleOptionFrame at(*frame);
        // The image has its own origin; the real position comes back in the final drawImage.
        at.rect.moveTopLeft(QPoint(0, 0));
        QProxyStyle::drawPrimitive(element, &at, &onPanel, widget);
        onPanel.end();
        m_key = key;
    }
    painter->drawImage(frame->rect.topLeft(), m_panel);
}

} // namespace console

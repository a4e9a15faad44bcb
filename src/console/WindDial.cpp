#include "console/WindDial.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace console {

namespace {

const QColor faceColour(0xFA, 0xFA, 0xF5);
const QColor arcColour(0x20, 0x70, 0xD0, 60);
const QColor needleColour(0xC0, 0x10, 0x10);

// A point at `degrees` clockwise from north, `radius` from the centre.
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return {centre.x() + radius * std::sin(radians), centre.y() - radius * std::cos(radians)};
}

} // namespace

WindDial::WindDial(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("风向表盘"));
}

void WindDial::clearReading()
{
    m_needle.reset();
    m_outOfRange = false;
    update();
}

void WindDial::setDirection(double degrees)
{
    if (m_needle == degrees && !m_outOfRange) {
        return;
    }
    if (m_outOfRange) {
        update();
    } else {
        // Only where the needle was and where it goes: the rest of the face
        // stays on screen as it is.
        update(needleArea(m_needle) + needleArea(degrees));
    }
    m_needle = degrees;
    m_outOfRange = false;
}

void WindDial::setOutOfRange()
{
    if (m_outOfRange) {
        return;
    }
    m_needle.reset();
    m_outOfRange = true;
    update();
}

void WindDial::setArc(std::optional<readings::Arc> arc)
{
    const bool same = arc.has_value() == m_arc.has_value() &&
                      (!arc || (arc->from == m_arc->from && arc->width == m_arc->width));
    if (same) {
        return;
    }
    m_arc = arc;
    m_layer = QImage();
    update();
}

void WindDial::resizeEvent(QResizeEvent*)
{
    m_face = QImage();
    m_layer = QImage();
}

QPolygonF WindDial::needlePolygon(double degrees, double margin) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 4;
    return QPolygonF({onCircle(centre, radius - 14 + margin, degrees),
                      onCircle(centre, 6 + margin, degrees - 90),
                      onCircle(centre, radius * 0.3 + margin, degrees + 180),
                      onCircle(centre, 6 + margin, degrees + 90)});
}

QRegion WindDial::needleArea(std::optional<double> degrees) const
{
    if (!degrees) {
        return {};
    }
    return needlePolygon(*degrees, 3).boundingRect().toAlignedRect();
}

void WindDial::paintFace()
{
    const qreal ratio = devicePixelRatioF();
    m_face = QImage(size() * ratio, kLayerFormat);
    m_face.setDevicePixelRatio(ratio);
    m_face.fill(palette().color(QPalette::Window));
    QPainter p(&m_face);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 4;
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.setBrush(faceColour);
    p.drawEllipse(centre, radius, radius);
    for (int d = 0; d < 360; d += 10) {
        const double length = d % 90 == 0 ? 12 : (d % 30 == 0 ? 8 : 5);
        p.setPen(QPen(Qt::black, d % 30 == 0 ? 1.5 : 1));
        p.drawLine(onCircle(centre, radius, d), onCircle(centre, radius - length, d));
    }
    static const char* const points[] = {"北", "东北", "东", "东南", "南", "西南", "西", "西北"};
    QFont font = this->font();
    for (int i = 0; i < 8; ++i) {
        font.setBold(i % 2 == 0);
        font.setPointSizeF(i % 2 == 0 ? 11 : 8.5);
        p.setFont(font);
        p.setPen(i == 0 ? needleColour : QColor(Qt::black));
        const QPointF at = onCircle(centre, radius - (i % 2 == 0 ? 26 : 30), i * 45.0);
        const QRectF box(at.x() - 20, at.y() - 10, 40, 20);
        p.drawText(box, Qt::AlignCenter, QString::fromUtf8(points[i]));
    }
}

void WindDial::paintLayer()
{
    if (m_face.isNull()) {
        paintFace();
    }
    m_layer = m_face.copy();
    if (!m_arc) {
        return;
    }
    QPainter p(&m_layer);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 4;
    // Qt's angles run counter-clockwise from three o'clock.
    const double outer = radius - 13;
    const double inner = radius - 44;
    const QRectF outerBox(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
    const double start = 90.0 - m_arc->from;
    const double sweep = -std::max(m_arc->width, 0.5);
    QPainterPath band;
    band.arcMoveTo(outerBox, start);
    band.arcTo(outerBox, start, sweep);
    band.arcTo(innerBox, start + sweep, -sweep);
    band.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(arcColour);
    p.drawPath(band);
}

void WindDial::paintEvent(QPaintEvent* event)
{
    if (m_layer.isNull()) {
        paintLayer();
    }
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    for (const QRect& r : event->region()) {
        p.drawImage(r, m_layer, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    }
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    if (m_needle) {
        p.setPen(QPen(needleColour.darker(130), 1));
        p.setBrush(needleColour);
        p.drawPolygon(needlePolygon(*m_needle, 0));
        p.setBrush(Qt::darkGray);
        p.drawEllipse(centre, 4, 4);
    } else if (m_outOfRange) {
        QFont font = this->font();
        font.setPointSizeF(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(needleColour);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("超出量程"));
    }
}

} // namespace console

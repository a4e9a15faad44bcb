#include "console/WindDial.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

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
    m_needle = degrees;
    m_outOfRange = false;
    update();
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
    update();
}

void WindDial::resizeEvent(QResizeEvent*)
{
    m_face = QPixmap();
}

void WindDial::paintFace()
{
    const qreal ratio = devicePixelRatioF();
    m_face = QPixmap(size() * ratio);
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

void WindDial::paintEvent(QPaintEvent*)
{
    if (m_face.isNull()) {
        paintFace();
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 4;

    if (m_arc) {
        // Qt's angles run counter-clockwise from three o'clock, in 16ths.
        const double inner = radius - 44;
        QPainterPath band;
        const QRectF outerBox(centre.x() - radius + 13, centre.y() - radius + 13, 2 * (radius - 13),
                              2 * (radius - 13));
        const QRectF innerBox(centre.x() - inner, centre.y() - inner, 2 * inner, 2 * inner);
        const double start = 90.0 - m_arc->from;
        const double sweep = -std::max(m_arc->width, 0.5);
        band.arcMoveTo(outerBox, start);
        band.arcTo(outerBox, start, sweep);
        band.arcTo(innerBox, start + sweep, -sweep);
        band.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(arcColour);
        p.drawPath(band);
    }
    if (m_needle) {
        const QPointF tip = onCircle(centre, radius - 14, *m_needle);
        const QPointF tail = onCircle(centre, radius * 0.3, *m_needle + 180);
        const QPointF left = onCircle(centre, 6, *m_needle - 90);
        const QPointF right = onCircle(centre, 6, *m_needle + 90);
        const QPointF needle[] = {tip, left, tail, right};
        p.setPen(QPen(needleColour.darker(130), 1));
        p.setBrush(needleColour);
        p.drawPolygon(needle, 4);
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

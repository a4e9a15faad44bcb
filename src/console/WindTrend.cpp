#include "console/WindTrend.h"

#include "readings/TrendColumns.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace console {

namespace {

const QColor plotColour(0xFF, 0xFF, 0xFF);
const QColor gridColour(0xD8, 0xD8, 0xD8);
const QColor lineColour(0x10, 0x50, 0xB0);

QString spanText(long long ms)
{
    if (ms >= 3'600'000) {
        return QStringLiteral("%1 小时").arg(ms / 3'600'000);
    }
    if (ms >= 60'000) {
        return QStringLiteral("%1 分钟").arg(ms / 60'000);
    }
    return QStringLiteral("%1 秒").arg(ms / 1000);
}

} // namespace

WindTrend::WindTrend(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("风向趋势图"));
}

QRect WindTrend::plotArea() const
{
    return {kLeft, kTop, std::max(1, width() - kLeft - kRight),
            std::max(1, height() - kTop - kBottom)};
}

double WindTrend::columnScale() const
{
    const int columns = m_trend != nullptr ? m_trend->columns() : 0;
    return columns > 0 ? static_cast<double>(plotArea().width()) / columns : 1.0;
}

void WindTrend::setTrend(const readings::TrendColumns* trend)
{
    m_trend = trend;
    m_background = QImage();
    m_paintedNewest = -1;
    update();
}

void WindTrend::trendChanged()
{
    if (m_trend == nullptr) {
        return;
    }
    if (m_trend->newestBucket() == m_paintedNewest) {
        // Only the newest column and the line into it can have changed; the
        // line may come from far to the left after a pause.
        const QRect area = plotArea();
        const int columns = m_trend->columns();
        const auto newest = m_trend->column(columns - 1);
        const long long back = newest.joined ? std::min<long long>(newest.joinBack, columns) : 0;
        const double scale = columnScale();
        const int pixels = static_cast<int>(std::ceil(static_cast<double>(back + 1) * scale));
        update(area.right() - pixels - 1, area.top(), pixels + 3, area.height() + 1);
        return;
    }
    update(plotArea().adjusted(0, 0, 1, 1));
}

void WindTrend::resizeEvent(QResizeEvent*)
{
    m_background = QImage();
}

void WindTrend::paintBackground()
{
    const qreal ratio = devicePixelRatioF();
    m_background = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(palette().color(QPalette::Window));
    QPainter p(&m_background);
    const QRect area = plotArea();
    p.fillRect(area, plotColour);
    QFont font = this->font();
    font.setPointSizeF(8);
    p.setFont(font);
    for (int d = 0; d <= 360; d += 90) {
        const int y = area.bottom() - (area.height() - 1) * d / 360;
        p.setPen(gridColour);
        p.drawLine(area.left(), y, area.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - 8, kLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1°").arg(d));
    }
    const long long span = m_trend != nullptr ? m_trend->spanMs() : 60'000;
    for (int i = 0; i <= 4; ++i) {
        const int x = area.left() + (area.width() - 1) * i / 4;
        p.setPen(gridColour);
        p.drawLine(x, area.top(), x, area.bottom());
        p.setPen(Qt::black);
        const QString text =
            i == 4 ? QStringLiteral("最新") : QStringLiteral("-") + spanText(span * (4 - i) / 4);
        p.drawText(QRect(x - 40, area.bottom() + 3, 80, kBottom - 4), Qt::AlignCenter, text);
    }
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::NoBrush);
    p.drawRect(area.adjusted(-1, -1, 0, 0));
}

void WindTrend::paintEvent(QPaintEvent* event)
{
    if (m_background.isNull()) {
        paintBackground();
    }
    QPainter p(this);
    const QRect dirty = event->rect();
    p.drawImage(dirty, m_background,
                QRectF(QPointF(dirty.topLeft()) * devicePixelRatioF(),
                       QSizeF(dirty.size()) * devicePixelRatioF()));
    if (m_trend == nullptr) {
        return;
    }
    m_paintedNewest = m_trend->newestBucket();
    const QRect area = plotArea();
    p.setClipRect(area.adjusted(0, 0, 1, 1));
    // Centre of column i at left + (i + 0.5) pixels a column; 0 degrees on the
    // bottom line, 360 on the top one.
    const double across = columnScale();
    const double left = area.left() + 0.5 * across;
    const double bottom = area.bottom() + 0.5;
    const double scale = (area.height() - 1) / 360.0;
    std::vector<QLineF> lines;
    // Every column right of the dirty part's left edge: a line into one of
    // them may cross the dirty part.
    const int fromColumn = static_cast<int>((dirty.left() - left) / across) - 1;
    for (const readings::Stroke& s : m_trend->strokes(fromColumn)) {
        const double x0 = left + s.x0 * across;
        const double x1 = left + s.x1 * across;
        if (std::max(x0, x1) < dirty.left() - 1 || std::min(x0, x1) > dirty.right() + 1) {
            continue;
        }
        QLineF line(x0, bottom - s.y0 * scale, x1, bottom - s.y1 * scale);
        if (line.p1() == line.p2()) {
            // A single reading in its column: a short mark of a pixel.
            line.setP2(line.p2() + QPointF(0, -1));
        }
        lines.push_back(line);
    }
    p.setPen(QPen(lineColour, 1));
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
}

} // namespace console

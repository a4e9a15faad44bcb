/*
 * Draws a run's errors against the reference angle, in whatever units the painter uses. The axis
 * limit comes first, from the tolerance and the largest error; two small functions then map
 * degrees to positions, and the grid, the tolerance band and both series go through them. Later
 * drawing covers earlier drawing, so the order from band to legend matters. Distances are
 * multiples of the font's line height, which lets one routine serve a page and a window.
 */
#include "certificate/ErrorChart.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace certificate {

namespace {

const QColor kClockwise(0x1f, 0x5f, 0xbf);
const QColor kCounterClockwise(0xc8, 0x3c, 0x23);
const QColor kBand(0xdf, 0xf2, 0xdf);
const QColor kBandEdge(0x3c, 0x9a, 0x3c);
const QColor kGrid(0xd8, 0xd8, 0xd8);

QString tr(const char* text)
{
    return QCoreApplication::translate("certificate::ErrorChart", text);
}

// 1, 2 or 5 times a power of ten, the first at least `rough`.
double niceStep(double rough)
{
    // The argument must be above zero for its logarithm to exist. For 0.1875 the power is 0.1 and
    // the factors give 0.1, then 0.2, which is returned. The small allowance keeps a value such as
    // 0.2 from being pushed to the next step by rounding.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough - 1e-12) {
            return factor * power;
        }
    }
    return 10 * power;
}

QString axisNumber(double value)
{
    // Adding up steps from the negative limit may end a hair away from zero, which could print
    // with a minus sign.
    const double rounded = std::abs(value) < 1e-9 ? 0.0 : value;
    QString text = QString::number(rounded, 'f', 2);
    // Drops trailing zeros behind the point only: 0.50 becomes 0.5 and 10.00 becomes 10, since the
    // loop stops at the point.
    while (text.contains(QLatin1Char('.')) && text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

// Both values are in degrees, whereas the summary keeps references in tenths.
struct Point
{
    double reference;
    double error;
};

// A series' points in the order of their references, broken into runs where
// a point of it was skipped, not reached or had no valid reading: a line
// joins only neighbours both measured.
std::vector<std::vector<Point>> series(const verify::RunSummary& summary, verify::Turn turn)
{
    std::vector<const verify::PointResult*> points;
    for (const verify::PointResult& point : summary.points) {
        points.push_back(&point);
    }
    // Pointers are sorted, so the summary keeps its own order, which may be the order of
    // measuring.
    std::sort(points.begin(), points.end(),
              [](const auto* a, const auto* b) { return a->reference < b->reference; });
    // Begins with one empty run so that back() is valid. A gap opens a new run only after a
    // non-empty one, so gaps in a row add nothing: points at 0, 90, 180 and 270 with 180 missing
    // give the runs 0, 90 and 270. The last run may be empty.
    std::vector<std::vector<Point>> runs(1);
    for (const verify::PointResult* point : points) {
        const auto& index =
            turn == verify::Turn::Clockwise ? point->clockwise : point->counterClockwise;
        const std::optional<double> error =
            index ? summary.steps[*index].error : std::optional<double>();
        if (error) {
            runs.back().push_back({point->reference / 10.0, *error});
        } else if (!runs.back().empty()) {
            runs.emplace_back();
        }
    }
    return runs;
}

// The marker is centred on the position; its size is the side of the square or the diameter of the
// circle.
void drawMarker(QPainter& painter, QPointF at, qreal size, bool square)
{
    if (square) {
        painter.drawRect(QRectF(at.x() - size / 2, at.y() - size / 2, size, size));
    } else {
        painter.drawEllipse(at, size / 2, size / 2);
    }
}

} // namespace

// Takes the larger of 1.5 times the tolerance and 1.15 times the largest error, then rounds up to
// a whole number of steps. A tolerance of 0.5 with a largest error of 0.3 wants 0.75; the step is
// 0.2 and the limit 0.8. Errors of an angle need no more than 180.
double errorAxisLimit(const verify::RunSummary& summary, double toleranceDeg)
{
    const double wanted = std::max(toleranceDeg * 1.5, summary.largestError.value_or(0.0) * 1.15);
    const double step = niceStep(wanted / 4);
    return std::min(180.0, std::ceil(wanted / step - 1e-9) * step);
}

void drawErrorChart(QPainter& painter, const QRectF& area, const verify::RunSummary& summary,
                    double toleranceDeg, const QFont& font)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    // Measured for the painter's device, because a PDF page and a screen differ in resolution and
    // the layout rests on this height.
    const QFontMetricsF metrics(font, painter.device());
    const qreal line = metrics.height();
    const qreal thin = std::max<qreal>(line / 14, 0.5);

    const double limit = errorAxisLimit(summary, toleranceDeg);
    const double yStep = niceStep(limit / 4);
    // The extra digit leaves room for numbers longer than the limit's own: with a limit of 0.2 and
    // steps of 0.05 the axis also shows -0.15.
    const QString widest = QStringLiteral("-") + axisNumber(limit) + QStringLiteral("0");
    const QRectF plot(
        area.left() + metrics.horizontalAdvance(widest) + line * 1.6, area.top() + line * 0.6,
        area.width() - metrics.horizontalAdvance(widest) - line * 2.2, area.height() - line * 3.2);
    const auto xAt = [&](double reference) {
        return plot.left() + plot.width() * reference / 360.0;
    };
    const auto yAt = [&](double error) {
        // Painter coordinates grow downwards, hence the minus. With a limit of 0.8 an error of 0.4
        // lies a quarter of the plot's height above the middle; one beyond the limit is held at
        // the edge.
        return plot.center().y() - plot.height() / 2 * std::clamp(error / limit, -1.0, 1.0);
    };

    // The band the errors must stay within.
    const qreal bandTop = yAt(toleranceDeg);
    const qreal bandBottom = yAt(-toleranceDeg);
    painter.fillRect(QRectF(plot.left(), bandTop, plot.width(), bandBottom - bandTop), kBand);

    painter.setPen(QPen(kGrid, thin));
    for (int angle = 0; angle <= 360; angle += 30) {
        painter.drawLine(QPointF(xAt(angle), plot.top()), QPointF(xAt(angle), plot.bottom()));
    }
    // The allowance keeps the topmost line when the repeated additions land slightly above the
    // limit. The loop for the numbers below must step the same way.
    for (double value = -limit; value <= limit + 1e-9; value += yStep) {
        painter.drawLine(QPointF(plot.left(), yAt(value)), QPointF(plot.right(), yAt(value)));
    }
    painter.setPen(QPen(kBandEdge, thin * 2, Qt::DashLine));
    painter.drawLine(QPointF(plot.left(), bandTop), QPointF(plot.right(), bandTop));
    painter.drawLine(QPointF(plot.left(), bandBottom), QPointF(plot.right(), bandBottom));
    painter.setPen(QPen(Qt::darkGray, thin * 1.5));
    painter.drawLine(QPointF(plot.left(), yAt(0)), QPointF(plot.right(), yAt(0)));
    painter.setPen(QPen(Qt::black, thin * 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    // Axes' numbers and titles.
    for (int angle = 0; angle <= 360; angle += 30) {
        painter.drawText(QRectF(xAt(angle) - line * 2, plot.bottom() + line * 0.2, line * 4, line),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(angle));
    }
    for (double value = -limit; value <= limit + 1e-9; value += yStep) {
        painter.drawText(QRectF(area.left(), yAt(value) - line / 2,
                                plot.left() - area.left() - line * 0.3, line),
                         Qt::AlignRight | Qt::AlignVCenter, axisNumber(value));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + line * 1.3, plot.width(), line),
                     Qt::AlignHCenter | Qt::AlignTop, tr("参考角度(°)"));
    // After the turn, the text's width runs along the plot's height, so the box is centred on the
    // new origin. The inner save undoes the turn before the series are drawn.
    painter.save();
    painter.translate(area.left() + line * 0.1, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), line), Qt::AlignCenter,
                     tr("误差(°)"));
    painter.restore();

    // The two series, each joined in the order of its references.
    const qreal marker = line * 0.45;
    // The legend uses 0 and 1 as indexes into this array, so the order must stay. Line style and
    // marker shape tell the series apart even in a print without colour.
    const struct
    {
        verify::Turn turn;
        QColor colour;
        Qt::PenStyle style;
        bool square;
    } kinds[] = {{verify::Turn::Clockwise, kClockwise, Qt::SolidLine, false},
                 {verify::Turn::CounterClockwise, kCounterClockwise, Qt::DashLine, true}};
    // Widened by a marker's size so that markers at 0 or 360 degrees, or at the limit, are not cut
    // in half.
    painter.setClipRect(plot.adjusted(-marker, -marker, marker, marker));
    for (const auto& kind : kinds) {
        for (const std::vector<Point>& run : series(summary, kind.turn)) {
            QPainterPath path;
            for (std::size_t i = 0; i < run.size(); ++i) {
                const QPointF at(xAt(run[i].reference), yAt(run[i].error));
                i == 0 ? path.moveTo(at) : path.lineTo(at);
            }
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(kind.colour, thin * 2.5, kind.style));
            painter.drawPath(path);
            // A solid thin pen replaces the series' own, or the outlines of the second series'
            // markers would be dashed. A run of one point has no line and shows as its marker
            // alone.
            painter.setPen(QPen(kind.colour, thin));
            painter.setBrush(kind.colour);
            for (const Point& point : run) {
                drawMarker(painter, QPointF(xAt(point.reference), yAt(point.error)), marker,
                           kind.square);
            }
        }
    }
    painter.setClipping(false);

    // The legend, in the plot's top right corner: the counter-clockwise
    // series only for a run both ways.
    const bool bothWays = summary.plannedSteps > summary.points.size();
    const QString tolerance = tr("允许误差 ±%1°").arg(QString::number(toleranceDeg, 'f', 1));
    std::vector<std::pair<int, QString>> entries{{0, tr("顺时针")}};
    // A run counts as both ways when it plans more steps than it has points: 24 steps for 12
    // points add this entry, 12 steps do not.
    if (bothWays) {
        entries.emplace_back(1, tr("逆时针"));
    }
    // Kind 2 is the tolerance band and has no place in the array of series, so the drawing below
    // must branch before it indexes.
    entries.emplace_back(2, tolerance);
    qreal widestLabel = 0;
    for (const auto& entry : entries) {
        widestLabel = std::max(widestLabel, metrics.horizontalAdvance(entry.second));
    }
    const qreal rows = static_cast<qreal>(entries.size());
    // The box is sized by its longest label and keeps 0.3 of a line between itself and the plot's
    // top and right edges.
    const QRectF legend(plot.right() - widestLabel - line * 3.2, plot.top() + line * 0.3,
                        widestLabel + line * 2.9, line * (rows + 0.3));
    painter.setPen(QPen(Qt::gray, thin));
    painter.setBrush(Qt::white);
    painter.drawRect(legend);
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const int kind = entries[row].first;
        const qreal y = legend.top() + line * (0.15 + static_cast<qreal>(row));
        const QRectF sample(legend.left() + line * 0.3, y + line * 0.25, line * 1.6, line * 0.5);
        if (kind < 2) {
            painter.setPen(QPen(kinds[kind].colour, thin * 2.5, kinds[kind].style));
            painter.drawLine(QPointF(sample.left(), sample.center().y()),
                             QPointF(sample.right(), sample.center().y()));
            painter.setPen(QPen(kinds[kind].colour, thin));
            painter.setBrush(kinds[kind].colour);
            drawMarker(painter, sample.center(), marker, kinds[kind].square);
        } else {
            painter.fillRect(sample, kBand);
            painter.setPen(QPen(kBandEdge, thin * 2, Qt::DashLine));
            painter.drawLine(sample.topLeft(), sample.topRight());
            painter.drawLine(sample.bottomLeft(), sample.bottomRight());
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(sample.right() + line * 0.4, y, widestLabel + line, line),
                         Qt::AlignLeft | Qt::AlignVCenter, entries[row].second);
    }
    painter.restore();
}

} // namespace certificate

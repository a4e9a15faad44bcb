#pragma once

#include <QImage>
#include <QWidget>

namespace readings {
class TrendColumns;
}

namespace console {

// The trend of the direction against time: 0 to 360 degrees up the plot, the
// chosen span across it, one pixel column per column of the decimated trend.
// A repaint draws what the columns hold, so it costs the same with a minute
// or an hour behind it. The plot fills the widget less its margins; until
// the trend has as many columns as the plot is wide (after a resize), its
// columns are spread across the plot.
class WindTrend : public QWidget
{
    Q_OBJECT

public:
    // The margins around the plot area, whose width is the columns'.
    static constexpr int kLeft = 40;
    static constexpr int kRight = 12;
    static constexpr int kTop = 10;
    static constexpr int kBottom = 22;

    explicit WindTrend(QWidget* parent = nullptr);

    // The trend to draw (owned elsewhere) and the span it covers, in words
    // for the time axis.
    void setTrend(const readings::TrendColumns* trend);
    // Asks for a repaint of what the newest reading changed: the newest
    // column alone while it fills, the whole plot once the columns move on.
    void trendChanged();

    QRect plotArea() const;
    // How many columns the trend needs for one a pixel.
    int columnsWanted() const { return plotArea().width(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintBackground();
    // Pixels a trend column takes: 1 once the trend fits the plot.
    double columnScale() const;

    const readings::TrendColumns* m_trend = nullptr;
    long long m_paintedNewest = -1;
    // Grid and axes, drawn once per size and span, in the format of the
    // window's backing store so that a repaint copies it as it is.
    QImage m_background;
};

} // namespace console

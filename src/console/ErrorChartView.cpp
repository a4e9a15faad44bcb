/*
 * Repaints the chart from a stored copy of the run's summary and tolerance, which setSummary()
 * replaces.
 */
#include "console/ErrorChartView.h"

#include "certificate/ErrorChart.h"

#include <QPainter>

namespace console {

ErrorChartView::ErrorChartView(QWidget* parent) : QWidget(parent)
{
    // Qt then leaves the background unerased, so paintEvent() must fill the whole widget before
    // drawing, the 4-pixel margin included.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ErrorChartView::setSummary(const verify::RunSummary& summary, double toleranceDeg)
{
    m_summary = summary;
    m_toleranceDeg = toleranceDeg;
    update();
}

void ErrorChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    certificate::drawErrorChart(painter, QRectF(rect()).adjusted(4, 4, -4, -4), m_summary,
                                m_toleranceDeg, font());
}

} // namespace console

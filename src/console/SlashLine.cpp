/*
 * Paints one line between two points given in the parent's coordinates.
 */
#include "console/SlashLine.h"

#include <QPainter>

namespace console {

SlashLine::SlashLine(int x1, int y1, int x2, int y2, QWidget* parent) : QWidget(parent)
{
    const QRect box = QRect(QPoint(x1, y1), QPoint(x2, y2)).normalized();
    // Leaves a spare pixel at the right and bottom for the antialiased edge.
    setGeometry(box.adjusted(0, 0, 1, 1));
    // Painting uses the widget's own coordinates: (10,5) to (40,30) becomes (0,0) to (30,25).
    m_from = QPoint(x1, y1) - box.topLeft();
    m_to = QPoint(x2, y2) - box.topLeft();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("/"));
}

void SlashLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(m_from, m_to);
}

} // namespace console

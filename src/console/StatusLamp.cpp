#include "console/StatusLamp.h"

#include <QPainter>
#include <QPixmap>

namespace console {

StatusLamp::StatusLamp(const QColor& colour, QWidget* parent) : QLabel(parent)
{
    // Drawn larger than shown so the disc stays round when stretched.
    QPixmap disc(64, 64);
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(disc.rect());
    painter.end();
    setPixmap(disc);
    setScaledContents(true);
}

} // namespace console

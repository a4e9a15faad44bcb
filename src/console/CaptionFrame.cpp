/*
 * Paints a group box by hand: a grey frame whose top line is broken by the caption.
 */
#include "console/CaptionFrame.h"

#include <QPainter>

namespace console {

namespace {
const QColor lineGrey(0xA0, 0xA0, 0xA0);
constexpr int captionLeft = 6;
constexpr int captionPadding = 2;
} // namespace

CaptionFrame::CaptionFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent)
{
    setAutoFillBackground(true);
}

void CaptionFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int lineY = metrics.height() / 2;
    painter.setPen(lineGrey);
    // An outline reaches one pixel past its size, hence the 1s: at height 100 and lineY 8, the
    // bottom line falls on row 99.
    painter.drawRect(QRect(0, lineY, width() - 1, height() - lineY - 1));

    const QRect caption(captionLeft, 0, metrics.horizontalAdvance(title()) + 2 * captionPadding,
                        metrics.height());
    // Painted over the frame, so the line does not run through the text.
    painter.fillRect(caption, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(caption, Qt::AlignCenter, title());
}

} // namespace console

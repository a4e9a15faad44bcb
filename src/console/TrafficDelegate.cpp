/*
 * Draws each table cell straight from the model's cached text and row colour, without going
 * through data(). paint() fills the background, has fitted() cut the text to the cell and draws it
 * on a computed baseline. fitted() trusts the cheap sum from widthBound() when that fits, and
 * falls back to real measuring in elided() otherwise. The advance table behind widthBound() is
 * filled from const calls and belongs to one font at a time.
 */
#include "console/TrafficDelegate.h"

#include "console/TrafficModel.h"

#include <QPainter>

namespace console {

namespace {
constexpr int kMargin = 3;
constexpr std::uint8_t kUnknown = 255;
} // namespace

TrafficDelegate::TrafficDelegate(const TrafficModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QString TrafficDelegate::elided(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, room);
}

int TrafficDelegate::widthBound(const QString& text, const QFont& font) const
{
    // One entry for each possible code unit, so the index below is always in range. Another font
    // makes the old advances useless, and the table starts again.
    if (m_advance.empty() || font != m_tableFont) {
        m_tableFont = font;
        m_advance.assign(0x10000, 0);
    }
    const QFontMetrics metrics(font);
    int width = 0;
    for (const QChar c : text) {
        std::uint8_t& advance = m_advance[c.unicode()];
        if (advance == 0) {
            const bool plain =
                !c.isSurrogate() && !c.isMark() && c.category() != QChar::Other_Format;
            const int measured = plain ? metrics.horizontalAdvance(c) : -1;
            // Stored plus one, so that 0 can mean "not yet": 7 pixels are kept as 8, no width as
            // 1. The widest advance held is 253; 254 would itself become kUnknown.
            advance = measured >= 0 && measured < kUnknown ? static_cast<std::uint8_t>(measured + 1)
                                                           : kUnknown;
        }
        if (advance == kUnknown) {
            return -1;
        }
        width += advance - 1;
    }
    // Kerning moves glyphs by a pixel or so either way: a little slack keeps
    // the bound above the drawn width.
    return width + 2 + static_cast<int>(text.size()) / 8;
}

QString TrafficDelegate::fitted(const QString& text, const QFont& font, int room) const
{
    // Twenty characters of 7 pixels give 140 + 2 + 2 = 144: returned unmeasured for a room of 150,
    // measured for one of 143.
    if (const int bound = widthBound(text, font); bound >= 0 && bound <= room) {
        return text;
    }
    return elided(text, QFontMetrics(font), room);
}

void TrafficDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group =
        (option.state & QStyle::State_Active) != 0 ? QPalette::Active : QPalette::Inactive;
    if (selected) {
        painter->fillRect(option.rect, palette.brush(group, QPalette::Highlight));
    } else if ((option.features & QStyleOptionViewItem::Alternate) != 0) {
        painter->fillRect(option.rect, palette.brush(group, QPalette::AlternateBase));
    }

    const QString& full = m_model.cellString(index.row(), index.column());
    const QColor own = m_model.cellColor(index.row());
    painter->setPen(selected        ? palette.color(group, QPalette::HighlightedText)
                    : own.isValid() ? own
                                    : palette.color(group, QPalette::Text));
    painter->setFont(option.font);
    const QRect area = option.rect.adjusted(kMargin, 0, -kMargin, 0);
    const QFontMetrics& metrics = option.fontMetrics;
    const QString text = fitted(full, option.font, area.width());
    // With a cell 22 high, a font 16 high and an ascent of 12, the baseline lies 3 + 12 = 15 below
    // the top.
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    int left = area.left();
    if (index.column() == TrafficModel::ReplyTime) {
        // QRect::right() is one pixel short of the edge, hence the 1.
        left = area.right() + 1 - metrics.horizontalAdvance(text);
    }
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    painter->drawText(QPoint(left, baseline), text);
    painter->restore();
}

} // namespace console

#include "console/TrafficDelegate.h"

#include "console/TrafficModel.h"

#include <QPainter>

namespace {
constexpr int kMargin = 3;
}

TrafficDelegate::TrafficDelegate(const TrafficModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QString TrafficDelegate::fitted(const QString& text, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(text) <= room) {
        return text;
    }
    return metrics.elidedText(text, Qt::ElideRight, room);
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
    const QString text = fitted(full, metrics, area.width());
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    int left = area.left();
    if (index.column() == TrafficModel::ReplyTime) {
        left = area.right() + 1 - metrics.horizontalAdvance(text);
    }
    painter->save();
    painter->setClipRect(area, Qt::IntersectClip);
    painter->drawText(QPoint(left, baseline), text);
    painter->restore();
}

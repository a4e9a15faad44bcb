#pragma once

#include <QStyledItemDelegate>

class TrafficModel;

// Paints a monitor cell as one run of text, clipped to the cell: the default
// delegate lays every cell out in a QTextLayout and elides it, which made a
// repaint of the table cost more than the main window's own. Rows come into
// sight by scrolling, so each is drawn about once.
class TrafficDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TrafficDelegate(const TrafficModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const TrafficModel& m_model;
};

#pragma once

#include <QStyledItemDelegate>

class TrafficModel;

// Paints a monitor cell as one run of text: the default delegate lays every
// cell out in a QTextLayout, which made a repaint of the table cost more than
// the main window's own. A text too wide for its cell ends with "…" (the
// whole of it is the cell's tooltip). Rows come into sight by scrolling, so
// each is drawn about once.
class TrafficDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TrafficDelegate(const TrafficModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // `text` as a cell `room` pixels wide shows it: whole when it fits, else
    // cut with "…".
    static QString fitted(const QString& text, const QFontMetrics& metrics, int room);

private:
    const TrafficModel& m_model;
};

#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <cstdint>
#include <vector>

namespace console {
class TrafficModel;

// Paints a monitor cell as one run of text: the default delegate lays every
// cell out in a QTextLayout, which made a repaint of the table cost more than
// the main window's own. A text too wide for its cell ends with "…" (the
// whole of it is the cell's tooltip). Rows come into sight by scrolling, so
// each is drawn about once.
//
// Measuring a text costs as much as drawing it, so most texts are not
// measured: the advances of their characters, looked up once each, bound
// their width, and only a text that may not fit is measured.
class TrafficDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TrafficDelegate(const TrafficModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // `text` in `font` as a cell `room` pixels wide shows it: whole when it
    // fits, else cut with "…".
    QString fitted(const QString& text, const QFont& font, int room) const;
    // The same, measured every time.
    static QString elided(const QString& text, const QFontMetrics& metrics, int room);

private:
    // At least the width of `text`, from its characters' advances; -1 when
    // that cannot be told so (a character outside the basic plane, a mark
    // that combines, a glyph wider than the table holds).
    int widthBound(const QString& text, const QFont& font) const;

    const TrafficModel& m_model;
    // The advance of each UTF-16 code unit in m_tableFont, looked up when
    // first met: 0 not yet, kUnknown not to be told this way.
    mutable QFont m_tableFont;
    mutable std::vector<std::uint8_t> m_advance;
};

} // namespace console

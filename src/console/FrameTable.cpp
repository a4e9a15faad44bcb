#include "console/FrameTable.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace console {

FrameTable::FrameTable(QWidget* parent) : QTableView(parent)
{
    // Pixel scrolling makes the scroll range a plain sum of row heights.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    disconnect(verticalHeader(), &QHeaderView::sectionCountChanged, this,
               &FrameTable::rowCountChanged);
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this,
            &FrameTable::onRowCountChanged);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, &FrameTable::onSectionResized);
}

void FrameTable::setSpareColumns(const std::vector<SpareColumn>& columns)
{
    m_spare.clear();
    for (const SpareColumn& c : columns) {
        m_spare.push_back(
            {c.column, c.least, static_cast<double>(std::max(1, columnWidth(c.column)))});
    }
    fitSpareColumns();
}

bool FrameTable::isSpare(int column) const
{
    return std::any_of(m_spare.begin(), m_spare.end(),
                       [column](const Spare& s) { return s.column == column; });
}

void FrameTable::fitSpareColumns()
{
    if (m_spare.empty() || model() == nullptr) {
        return;
    }
    int others = 0;
    for (int column = 0; column < model()->columnCount(); ++column) {
        if (!isSpare(column) && !isColumnHidden(column)) {
            others += columnWidth(column);
        }
    }
    const int room = viewport()->width() - others;
    double shares = 0;
    for (const Spare& s : m_spare) {
        shares += s.share;
    }
    const QScopedValueRollback fitting(m_fitting, true);
    int left = room;
    for (std::size_t i = 0; i < m_spare.size(); ++i) {
        const Spare& s = m_spare[i];
        // The last takes what rounding left, so the columns end at the
        // view's edge.
        const int wanted =
            i + 1 == m_spare.size() ? left : static_cast<int>(room * s.share / shares + 0.5);
        const int width = std::max(s.least, wanted);
        setColumnWidth(s.column, width);
        left -= width;
    }
}

void FrameTable::onSectionResized(int column, int oldWidth, int newWidth)
{
    if (m_fitting || m_spare.empty()) {
        return;
    }
    const auto dragged = std::find_if(m_spare.begin(), m_spare.end(),
                                      [column](const Spare& s) { return s.column == column; });
    if (dragged == m_spare.end()) {
        fitSpareColumns();
        return;
    }
    // The operator moved the edge between two sharing columns: the one to
    // the right gives or takes the difference. The edge after the last of
    // them moves as in any table. The new widths are the shares from now on.
    if (const auto next = dragged + 1; next != m_spare.end()) {
        const QScopedValueRollback fitting(m_fitting, true);
        setColumnWidth(next->column,
                       std::max(next->least, columnWidth(next->column) - (newWidth - oldWidth)));
    }
    for (Spare& s : m_spare) {
        s.share = std::max(1, columnWidth(s.column));
    }
}

bool FrameTable::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        fitSpareColumns();
    }
    return QTableView::viewportEvent(event);
}

void FrameTable::onRowCountChanged(int oldCount, int newCount)
{
    if (newCount < oldCount || oldCount == 0) {
        // Rows dropped off the front: every row on screen moves, so the full
        // layout and repaint are needed, and they take in any rows appended
        // with them.
        m_fullLayoutPending = true;
        rowCountChanged(oldCount, newCount);
        return;
    }
    if (m_fullLayoutPending) {
        return;
    }
    m_onlyAppended = true;
    // updateGeometries() would repaint the whole viewport; only the range
    // grows. Following the newest row, the view then scrolls: the rows on
    // screen are moved, and only those that come into sight are painted.
    const int height = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, verticalHeader()->length() - height));
    const int top = rowViewportPosition(oldCount);
    if (top < height) {
        viewport()->update(0, top, viewport()->width(), height - top);
    }
}

void FrameTable::doItemsLayout()
{
    const bool skip = m_onlyAppended && !m_fullLayoutPending;
    m_onlyAppended = false;
    m_fullLayoutPending = false;
    if (!skip) {
        QTableView::doItemsLayout();
    }
}

} // namespace console

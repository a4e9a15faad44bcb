#include "console/FrameTable.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

FrameTable::FrameTable(QWidget* parent) : QTableView(parent)
{
    // Pixel scrolling makes the scroll range a plain sum of row heights.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    disconnect(verticalHeader(), &QHeaderView::sectionCountChanged, this,
               &FrameTable::rowCountChanged);
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this,
            &FrameTable::onRowCountChanged);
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

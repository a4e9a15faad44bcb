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
        m_onlyAppended = false;
        rowCountChanged(oldCount, newCount);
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
    if (m_onlyAppended) {
        m_onlyAppended = false;
        return;
    }
    QTableView::doItemsLayout();
}

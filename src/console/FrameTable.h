#pragma once

#include <QTableView>

// The monitor's table. Rows appended at the end only widen the scroll range
// and paint themselves: QTableView would lay out and repaint every visible
// row for each batch of new rows.
class FrameTable : public QTableView
{
    Q_OBJECT

public:
    explicit FrameTable(QWidget* parent = nullptr);

    // Skipped once after rows were only appended: the view schedules a
    // layout of every row for them, and a repaint of all of them with it.
    void doItemsLayout() override;

private:
    void onRowCountChanged(int oldCount, int newCount);

    bool m_onlyAppended = false;
    bool m_fullLayoutPending = false;
};

#pragma once

#include <QTableView>

#include <vector>

namespace console {

// The monitor's table. Rows appended at the end only widen the scroll range
// and paint themselves: QTableView would lay out and repaint every visible
// row for each batch of new rows.
//
// Columns of texts of any length (the frame, its meaning) share the width
// the others leave, in proportion, so the view is filled and nothing spare
// goes to a column of short texts. Dragging the edge between two of them
// moves width from one to the other; the shares then follow the new widths.
class FrameTable : public QTableView
{
    Q_OBJECT

public:
    explicit FrameTable(QWidget* parent = nullptr);

    // The sharing columns: their widths now are their shares, `least` what
    // each keeps however narrow the view (a scroll bar shows the rest).
    struct SpareColumn
    {
        int column;
        int least;
    };
    void setSpareColumns(const std::vector<SpareColumn>& columns);

    // Skipped once after rows were only appended: the view schedules a
    // layout of every row for them, and a repaint of all of them with it.
    void doItemsLayout() override;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void onRowCountChanged(int oldCount, int newCount);
    void onSectionResized(int column, int oldWidth, int newWidth);
    void fitSpareColumns();
    bool isSpare(int column) const;

    struct Spare
    {
        int column;
        int least;
        double share;
    };
    std::vector<Spare> m_spare;
    bool m_fitting = false;
    bool m_onlyAppended = false;
    bool m_fullLayoutPending = false;
};

} // namespace console

#pragma once

#include <QWidget>

namespace console {

// A thin line between two points of its parent: the slash that makes the two
// counters read as "events/requests".
class SlashLine : public QWidget
{
    Q_OBJECT

public:
    // From (x1, y1) to (x2, y2), in the parent's pixels.
    SlashLine(int x1, int y1, int x2, int y2, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_from;
    QPoint m_to;
};

} // namespace console

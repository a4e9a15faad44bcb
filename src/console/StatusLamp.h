#pragma once

#include <QColor>
#include <QLabel>

namespace console {

// One status lamp: a coloured disc stretched over the label. The three lamps
// lie on top of each other; the one brought forward (raise()) is the one seen.
class StatusLamp : public QLabel
{
    Q_OBJECT

public:
    StatusLamp(const QColor& colour, QWidget* parent);
};

} // namespace console

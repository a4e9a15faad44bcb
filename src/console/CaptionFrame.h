#pragma once

#include <QGroupBox>

namespace console {

// A frame whose caption sits on its top line, as the operators' window draws
// its frames. Only the painting differs from a plain group box: the caption
// stays the box's title for accessibility tools, and children keep their
// absolute places.
class CaptionFrame : public QGroupBox
{
    Q_OBJECT

public:
    CaptionFrame(const QString& caption, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace console

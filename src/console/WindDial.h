#pragma once

#include "readings/CircularStats.h"

#include <QImage>
#include <QPolygonF>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace console {

// A compass face: north at the top, clockwise, a tick every 10 degrees and the
// eight points named; a needle at the latest reading and a faint arc over the
// span of the last minute. A reading out of the sensor's range is said to be
// so instead of being folded onto the face.
class WindDial : public QWidget
{
    Q_OBJECT

public:
    explicit WindDial(QWidget* parent = nullptr);

    // Nothing read yet: no needle.
    void clearReading();
    void setDirection(double degrees);
    void setOutOfRange();
    void setArc(std::optional<readings::Arc> arc);

    std::optional<double> needle() const { return m_needle; }
    bool outOfRange() const { return m_outOfRange; }
    std::optional<readings::Arc> arc() const { return m_arc; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintFace();
    void paintLayer();
    QPolygonF needlePolygon(double degrees, double margin) const;
    // What a move of the needle to or from `degrees` repaints.
    QRegion needleArea(std::optional<double> degrees) const;

    // In the format of the window's backing store, so that a repaint is a
    // plain copy of pixels.
    static constexpr QImage::Format kLayerFormat = QImage::Format_ARGB32_Premultiplied;
    QImage m_face;  // the unchanging face, drawn once per size
    QImage m_layer; // the face with the arc, drawn again when the arc changes
    std::optional<double> m_needle;
    bool m_outOfRange = false;
    std::optional<readings::Arc> m_arc;
};

} // namespace console

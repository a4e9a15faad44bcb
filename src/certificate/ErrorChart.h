#pragma once

#include "verify/RunSummary.h"

#include <QFont>
#include <QRectF>

class QPainter;

namespace certificate {

// The chart of a run: each recorded step's error against its reference
// angle, clockwise and counter-clockwise as two series, over the band of the
// tolerance, with a legend. Drawn in `painter`'s own units (a PDF page's or a
// widget's): `font` sets the size of its texts and everything else follows
// from it, so the certificate and a window draw the same chart.
void drawErrorChart(QPainter& painter, const QRectF& area, const verify::RunSummary& summary,
                    double toleranceDeg, const QFont& font);

// The error axis reaches from -limit to +limit: the tolerance with room
// round it, or the largest error where that is larger.
double errorAxisLimit(const verify::RunSummary& summary, double toleranceDeg);

} // namespace certificate

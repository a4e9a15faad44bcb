#pragma once

#include "verify/VerificationRecord.h"

#include <QByteArray>
#include <QFont>

namespace certificate {

// The run's certificate: one A4 page drawn with Qt's own PDF writer, with
// the title, serial, date, operator, line, coefficient, tolerance and the
// settings, the table, the chart, the verdict and lines for signatures. Its
// texts are text in the PDF (the font embedded, so they can be selected and
// extracted), never pictures. Needs a QGuiApplication, for the fonts; the
// offscreen platform does.
QByteArray certificatePdf(const verify::VerificationRecord& record);

// The font of the certificate's Chinese text, at `points` size: the CJK
// families of Linux and Windows, in order of preference.
QFont certificateFont(qreal points);

} // namespace certificate

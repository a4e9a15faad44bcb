#include "console/FontMap.h"

#include <QFont>
#include <QStringList>

void installFontSubstitutes()
{
    const QStringList cjk = {QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("WenQuanYi Zen Hei"),
                             QStringLiteral("Droid Sans Fallback")};
    // SimSun sets Latin letters and blanks at half the width of a Chinese
    // character; the mono face keeps that, so the window's spaced captions
    // still leave their gaps where the design put its boxes.
    QFont::insertSubstitutions(QStringLiteral("SimSun"),
                               QStringList{QStringLiteral("WenQuanYi Micro Hei Mono")} + cjk);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("DejaVu Sans")} + cjk);
    QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                               QStringList{QStringLiteral("DejaVu Sans")} + cjk);
}

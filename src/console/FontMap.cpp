#include "console/FontMap.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace console {

void installDesignFonts()
{
    // Zen Hei first: it shares its file with the mono face below, so the
    // window opens one CJK font file rather than two.
    const QStringList cjk = {
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")};
    // SimSun sets Latin letters and blanks at half the width of a Chinese
    // character, and captions such as "将地址       改为" rely on that to
    // leave their gaps where the design puts its boxes; this mono face has
    // the same widths.
    QFont::insertSubstitutions(QStringLiteral("SimSun"),
                               QStringList{QStringLiteral("WenQuanYi Zen Hei Mono")} + cjk);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               QStringList{QStringLiteral("DejaVu Sans")} + cjk);
    QFont::insertSubstitutions(QStringLiteral("Arial Black"),
                               QStringList{QStringLiteral("DejaVu Sans")} + cjk);

    // The application's font rather than only the window's, so the message
    // boxes speak in it too.
    QFont simSun(QStringLiteral("SimSun"));
    simSun.setPointSizeF(9);
    QApplication::setFont(simSun);
}

} // namespace console

#include "console/SystemText.h"

#include "util/SystemReason.h"

#include <cstring>

namespace console {

QString systemTextInWords(const QString& systemText)
{
    // The number is gone by the time the text arrives: it is found again by
    // the text the C library has for it, in the same locale.
    for (int number = 1; number < 256; ++number) {
        if (QString::fromLocal8Bit(std::strerror(number)) == systemText) {
            return QString::fromStdString(util::systemReason(number));
        }
    }
    return systemText;
}

} // namespace console

#include "console/NumericText.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstddef>

namespace console {

namespace {

std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    // A Chinese input method in full-width mode types "１２．５" and "－３":
    // compatibility normalisation gives their ASCII forms.
    const QString plain = text.normalized(QString::NormalizationForm_KC);
    if (!pattern.match(plain).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    // QString::toDouble reads the C locale's form whatever the system's is.
    const double value = plain.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> numberOf(const QString& text)
{
    // Every poll reads the same few fields, whose texts rarely change: the
    // last answers are kept, so a poll pays no normalisation and no pattern
    // match for them.
    struct Answer
    {
        QString text;
        std::optional<double> value;
        bool held = false;
    };
    thread_local std::array<Answer, 8> recent;
    thread_local std::size_t next = 0;
    for (const Answer& answer : recent) {
        if (answer.held && answer.text == text) {
            return answer.value;
        }
    }
    const std::optional<double> value = readNumber(text);
    recent[next] = {text, value, true};
    next = (next + 1) % recent.size();
    return value;
}

double wholePart(double value)
{
    return std::floor(value);
}

double roundHalfEven(double value)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(value);
}

} // namespace console

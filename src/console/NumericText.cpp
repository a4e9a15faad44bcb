#include "console/NumericText.h"

#include <QRegularExpression>

#include <cmath>

std::optional<double> numberOf(const QString& text)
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

double wholePart(double value)
{
    return std::floor(value);
}

double roundHalfEven(double value)
{
    // The default floating-point rounding mode rounds halves to even.
    return std::nearbyint(value);
}

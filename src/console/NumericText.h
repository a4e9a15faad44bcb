#pragma once

#include <QString>

#include <optional>

namespace console {

// The one rule for "a text is numeric", used by every field of the window: a
// decimal number with optional sign, fraction and exponent, blanks around it
// allowed ("12", " -3.5 ", "1e3", ".5"), in ASCII or full-width forms
// ("１２", "－３．５"), always with a point, whatever the locale. Anything
// else, including an empty text, is not a number.
std::optional<double> numberOf(const QString& text);

// The whole part of a number: rounded toward minus infinity.
double wholePart(double value);

// Rounded to the nearest integer, halves to the even neighbour.
double roundHalfEven(double value);

} // namespace console

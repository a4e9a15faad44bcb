#pragma once

#include <QRect>

#include <cmath>

namespace console {

// The window's layout is drawn in twips: 1440 to the inch, so 15 to a pixel
// at 96 dots per inch. Qt scales pixels on high-dpi screens by itself.
constexpr int twips(int value)
{
    return (value + 7) / 15;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twips(left), twips(top), twips(width), twips(height)};
}

} // namespace console

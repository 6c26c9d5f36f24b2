#pragma once
// Geometry is kept in twips, the unit the window was designed in: 1440 to the inch, so 15 to a
// pixel at 96 dots per inch. All conversions go through here.
#include <QRect>
#include <cmath>

namespace orvi {
inline constexpr int kTwipsPerPixel = 15;
[[nodiscard]] inline int twipsToPx(int twips) { return int(std::lround(double(twips) / kTwipsPerPixel)); }
[[nodiscard]] inline int pxToTwips(int px) { return px * kTwipsPerPixel; }
[[nodiscard]] inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}
} // namespace orvi

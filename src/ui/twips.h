#pragma once
// Geometry is designed in twips (1/1440 inch): 15 twips make one pixel at 96 dpi. Qt
// scales device-independent pixels for high-DPI screens itself, so one helper suffices.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <cmath>

namespace orlemis::ui {

constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips) { return (twips + (twips >= 0 ? 7 : -7)) / TwipsPerPixel; }
constexpr int pixelsToTwips(int pixels) { return pixels * TwipsPerPixel; }
inline double pixelsToTwips(double pixels) { return pixels * TwipsPerPixel; }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}
inline QSize twipsSize(int width, int height) { return QSize(twipsToPixels(width), twipsToPixels(height)); }

}  // namespace orlemis::ui

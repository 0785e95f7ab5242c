#include "views/Letterbox.h"

#include <climits>
#include <cmath>

Letterbox FitLetterbox(int windowWidth, int windowHeight, int aspectX, int aspectY, bool roundTo8)
{
    if (windowWidth <= 0 || windowHeight <= 0 || aspectX <= 0 || aspectY <= 0)
        return {};
    const double sx = static_cast<double>(windowWidth) / aspectX;
    const double sy = static_cast<double>(windowHeight) / aspectY;
    const double m = sy < sx ? sy : sx;
    // Multiply first, then divide: the exact order decides where the
    // truncation falls, and both views are placed by it.
    const double w = windowWidth * m / sx;
    const double h = windowHeight * m / sy;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0.0 || h < 0.0 || w > INT_MAX || h > INT_MAX)
        return {};
    Letterbox box;
    box.width = static_cast<int>(w);
    box.height = static_cast<int>(h);
    if (roundTo8) {
        box.width &= ~7;
        box.height &= ~7;
    }
    box.x = (windowWidth - box.width) / 2;
    box.y = (windowHeight - box.height) / 2;
    return box;
}

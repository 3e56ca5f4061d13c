#include "platform/twips.h"

#include <QPaintDevice>
#include <cmath>

namespace renzoku::platform {

namespace {
// A device that reports no DPI (a null pixmap) is taken as the common 96.
double dpiOf(const QPaintDevice *device)
{
    const int dpi = device ? device->logicalDpiX() : 0;
    return dpi > 0 ? dpi : 96.0;
}
} // namespace

double twipsPerPixel(double logicalDpi)
{
    return kTwipsPerInch / (logicalDpi > 0 ? logicalDpi : 96.0);
}

int pixelsFromTwips(double twips, double logicalDpi)
{
    return static_cast<int>(std::lround(twips / twipsPerPixel(logicalDpi)));
}

int twipsFromPixels(int pixels, double logicalDpi)
{
    return static_cast<int>(std::lround(pixels * twipsPerPixel(logicalDpi)));
}

int pixelsFromTwips(double twips, const QPaintDevice *device)
{
    return pixelsFromTwips(twips, dpiOf(device));
}

int twipsFromPixels(int pixels, const QPaintDevice *device)
{
    return twipsFromPixels(pixels, dpiOf(device));
}

} // namespace renzoku::platform

// Twips (1/1440 inch), the unit the window layouts are written in, and pixels.
#pragma once

class QPaintDevice;

namespace renzoku::platform {

inline constexpr int kTwipsPerInch = 1440;

// With the device's logical DPI: at 96 DPI one pixel is 15 twips.
double twipsPerPixel(double logicalDpi);
int pixelsFromTwips(double twips, double logicalDpi);
int twipsFromPixels(int pixels, double logicalDpi);

// The same for a widget or other paint device, from its logical horizontal DPI.
int pixelsFromTwips(double twips, const QPaintDevice *device);
int twipsFromPixels(int pixels, const QPaintDevice *device);

} // namespace renzoku::platform

#pragma once

class QWidget;
class QRect;

namespace platform {

// Places and sizes are given in twips: 1440 to the inch, converted with the screen's
// logical DPI (15 twips a pixel at 96 DPI). Rounded to the nearest pixel.
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);

// The rectangle in pixels for a place and size in twips, relative to the container.
QRect TwipsRect(int left, int top, int width, int height);
// Sets the widget's geometry (relative to its parent) from twips.
void PlaceTwips(QWidget& widget, int left, int top, int width, int height);

}  // namespace platform

#include "platform/toolkit/Twips.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace platform {

namespace {

constexpr double kTwipsPerInch = 1440.0;
// Without a screen (no application yet, or a platform without screens) the conversion uses
// the common logical DPI, so that layout code never divides by zero.
constexpr double kFallbackDpi = 96.0;

double LogicalDpiX() {
  const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr && screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX()
                                                                : kFallbackDpi;
}

double LogicalDpiY() {
  const QScreen* screen = qGuiApp != nullptr ? QGuiApplication::primaryScreen() : nullptr;
  return screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY()
                                                                : kFallbackDpi;
}

int Round(double value) {
  return static_cast<int>(std::lround(value));
}

}  // namespace

int TwipsToPixelsX(int twips) {
  return Round(twips * LogicalDpiX() / kTwipsPerInch);
}
int TwipsToPixelsY(int twips) {
  return Round(twips * LogicalDpiY() / kTwipsPerInch);
}
int PixelsToTwipsX(int pixels) {
  return Round(pixels * kTwipsPerInch / LogicalDpiX());
}
int PixelsToTwipsY(int pixels) {
  return Round(pixels * kTwipsPerInch / LogicalDpiY());
}

// Each edge is converted on its own (right = left + width in twips, then rounded) so that
// controls that meet in twips also meet in pixels, whatever the rounding.
QRect TwipsRect(int left, int top, int width, int height) {
  const int x = TwipsToPixelsX(left);
  const int y = TwipsToPixelsY(top);
  const int right = TwipsToPixelsX(left + width);
  const int bottom = TwipsToPixelsY(top + height);
  return QRect(x, y, right - x, bottom - y);
}

void PlaceTwips(QWidget& widget, int left, int top, int width, int height) {
  widget.setGeometry(TwipsRect(left, top, width, height));
}

}  // namespace platform

#include "platform/toolkit/FixedWindow.h"

#include <QDialog>
#include <QWidget>
#include <algorithm>

#include "platform/toolkit/Twips.h"

namespace platform {

namespace {

// The decorations of a fixed single border on the platform the layouts were drawn for: a
// 4-pixel frame on every side and a 19-pixel title bar, at 96 DPI (60 and 285 twips). The
// given outer sizes include them, so the client area is the outer size less these.
constexpr int kFrameTwips = 60;
constexpr int kTitleBarTwips = 285;

}  // namespace

void MakeFixedWindow(QWidget& window, int leftTwips, int topTwips, int outerWidthTwips,
                     int outerHeightTwips, int minClientWidthTwips, int minClientHeightTwips) {
  const Qt::WindowFlags kind = qobject_cast<QDialog*>(&window) != nullptr ? Qt::Dialog : Qt::Window;
  window.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                        Qt::MSWindowsFixedSizeDialogHint);
  const int clientWidth = std::max(outerWidthTwips - 2 * kFrameTwips, minClientWidthTwips);
  const int clientHeight =
      std::max(outerHeightTwips - kTitleBarTwips - 2 * kFrameTwips, minClientHeightTwips);
  window.setFixedSize(TwipsToPixelsX(clientWidth), TwipsToPixelsY(clientHeight));
  // A window's position is that of its frame's top-left corner.
  window.move(TwipsToPixelsX(leftTwips), TwipsToPixelsY(topTwips));
}

}  // namespace platform

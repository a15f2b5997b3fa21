/*
 * Converts two end points from twips to pixels, shrinks the widget to the box around them and
 * paints between the stored offsets.
 */
#include "platform/toolkit/LineControl.h"

#include <QPainter>
#include <algorithm>

#include "platform/toolkit/Twips.h"

namespace platform {

LineControl::LineControl(int x1, int y1, int x2, int y2, QColor color, QWidget* parent)
    : QWidget(parent), color_(color) {
  const QPoint a(TwipsToPixelsX(x1), TwipsToPixelsY(y1));
  const QPoint b(TwipsToPixelsX(x2), TwipsToPixelsY(y2));
  const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
  from_ = a - topLeft;
  to_ = b - topLeft;
  // The +1 keeps both end pixels inside: x from 10 to 30 gives width 21, and a horizontal line
  // gets height 1, not 0.
  setGeometry(topLeft.x(), topLeft.y(), std::abs(a.x() - b.x()) + 1, std::abs(a.y() - b.y()) + 1);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  lower();
}

void LineControl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(QPen(color_, 1));
  painter.drawLine(from_, to_);
}

}  // namespace platform

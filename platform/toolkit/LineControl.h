#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

namespace platform {

// A line drawn beneath the other controls of its container, from one point to another in
// twips, one pixel wide, in a given colour. Takes no input.
class LineControl : public QWidget {
  Q_OBJECT
 public:
  LineControl(int x1, int y1, int x2, int y2, QColor color, QWidget* parent);
  QColor Color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  // The end points in pixels, relative to the control, which is the line's bounding box.
  QPoint from_;
  QPoint to_;
};

}  // namespace platform

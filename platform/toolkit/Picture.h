#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace platform {

// A picture control: draws an SVG or bitmap resource stretched to the control's size. A
// source that cannot be read leaves the control empty (it draws nothing); Loaded() tells.
class Picture : public QWidget {
  Q_OBJECT
 public:
  explicit Picture(QWidget* parent = nullptr);
  ~Picture() override;
  // A Qt resource path (":/pictures/start.svg") or a file path.
  void SetSource(const QString& source);
  const QString& Source() const { return source_; }
  bool Loaded() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString source_;
  QSvgRenderer* svg_ = nullptr;  // a child object; set for an SVG source
  QImage image_;                 // set for a bitmap source
};

}  // namespace platform

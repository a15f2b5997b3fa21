#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// A picture control: draws an SVG or bitmap resource stretched to the control's size.
class Picture : public QWidget {
  Q_OBJECT
 public:
  explicit Picture(QWidget* parent = nullptr);
  // A Qt resource path (":/pictures/start.svg") or a file path.
  void SetSource(const QString& source);
  const QString& Source() const { return source_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString source_;
};

}  // namespace platform

/*
 * Loads a source into either an SVG renderer or a bitmap, chosen by its suffix, and paints
 * whichever one is present over the whole widget.
 */
#include "platform/toolkit/Picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace platform {

Picture::Picture(QWidget* parent) : QWidget(parent) {
  // A picture only shows; clicks go to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

Picture::~Picture() = default;

void Picture::SetSource(const QString& source) {
  source_ = source;
  // As a child object, the old renderer would otherwise live as long as this widget. Both holders
  // are emptied before loading, so a failed load leaves neither set and the previous picture does
  // not linger.
  delete svg_;
  svg_ = nullptr;
  image_ = QImage();
  if (source.endsWith(".svg", Qt::CaseInsensitive) || source.endsWith(".svgz")) {
    auto* renderer = new QSvgRenderer(source, this);
    if (renderer->isValid()) {
      renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
      svg_ = renderer;
    } else {
      delete renderer;
    }
  } else {
    image_.load(source);
  }
  update();
}

bool Picture::Loaded() const {
  return svg_ != nullptr || !image_.isNull();
}

void Picture::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (svg_ != nullptr) {
    svg_->render(&painter, QRectF(rect()));
  } else if (!image_.isNull()) {
    painter.drawImage(rect(), image_);
  }
}

}  // namespace platform

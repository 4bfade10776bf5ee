#include "ui/widgets/scroll/ct_image_scroll_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "platform/geometry.h"
#include "platform/gui_thread.h"
#include "ui/widgets/scroll/image_scroll_geometry.h"

CT_ImageScrollView::CT_ImageScrollView(QWidget* parent) : QWidget(parent) {
  KV_ASSERT_GUI_THREAD();
  documentSize_ = QSizeF(size());
  glide_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    origin_ = v.toPointF();
    update();
  });
  connect(&glide_, &QVariantAnimation::finished, this, [this] { animationActive_ = false; });
}

void CT_ImageScrollView::setImageRef(const QImage& image) { setImageRef(image, QSizeF(image.size())); }

void CT_ImageScrollView::setImageRef(const QImage& image, QSizeF pixelSize) {
  KV_ASSERT_GUI_THREAD();
  if (image.isNull() || pixelSize.isEmpty()) return;
  stopGlide();
  image_ = image;
  scaled_ = QImage();
  imageRect_ = QRectF(QPointF(0, 0), pixelSize);
  documentSize_ = QSizeF(size());
  scrollers_ = true;
  update();
}

void CT_ImageScrollView::replaceImageRef(const QImage& image) {
  KV_ASSERT_GUI_THREAD();
  if (image.isNull()) return;
  image_ = image;
  scaled_ = QImage();
  update();
}

void CT_ImageScrollView::setZoomFactor(float factor, QPointF point) {
  KV_ASSERT_GUI_THREAD();
  if (!std::isfinite(factor) || factor < 0) return;
  stopGlide();
  const ZoomResult r = zoomAtPoint(imageRect_.size(), documentSize_, factor, point, QSizeF(size()));
  zoomFactor_ = factor;
  documentSize_ = r.documentSize;
  scrollTo(r.origin);
  scrollers_ = true;
}

void CT_ImageScrollView::setZoomToFit() {
  KV_ASSERT_GUI_THREAD();
  stopGlide();
  scrollers_ = false;
  zoomFactor_ = 0;
  documentSize_ = QSizeF(size());
  origin_ = QPointF(0, 0);
  update();
}

void CT_ImageScrollView::viewResized() {
  if (zoomFactor_ == 0) {
    setZoomToFit();
    return;
  }
  // Zoomed, the document keeps its size and the view is held to it as a drag is. A picture
  // that was centred on an axis (a negative origin) stays about its middle there, also when
  // the view shrinks below it.
  stopGlide();
  QPointF o = origin_;
  if (o.x() < 0) o.setX((documentSize_.width() - width()) / 2);
  if (o.y() < 0) o.setY((documentSize_.height() - height()) / 2);
  scrollTo(constrained(o));
}

void CT_ImageScrollView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  viewResized();
}

void CT_ImageScrollView::scrollTo(QPointF origin) {
  origin_ = origin;
  update();
}

QPointF CT_ImageScrollView::constrained(QPointF o) const {
  return constrainedOrigin(o, documentSize_, QSizeF(size()));
}

void CT_ImageScrollView::scrollToPoint(QPointF point, double seconds) {
  KV_ASSERT_GUI_THREAD();
  animationActive_ = true;
  glide_.stop();
  glide_.setDuration(static_cast<int>(std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, 60.0) * 1000));
  glide_.setStartValue(origin_);
  glide_.setEndValue(point);
  glide_.start();
}

void CT_ImageScrollView::stopGlide() {
  // A glide left running would carry on from a place that no longer exists.
  glide_.stop();
  animationActive_ = false;
}

void CT_ImageScrollView::finishAnimations() {
  if (glide_.state() == QAbstractAnimation::Running) glide_.setCurrentTime(glide_.duration());
}

void CT_ImageScrollView::mouseDownAt(QPointF point, int clickCount) {
  KV_ASSERT_GUI_THREAD();
  if (clickCount == 1) {
    stopGlide();  // the hand takes the image where it is
    clickPoint_ = point;
    originalOrigin_ = origin_;
    setCursor(Qt::OpenHandCursor);
  } else if (clickCount == 2) {
    const QRectF fit = Geometry::aspectFitRect(imageRect_.size(), documentSize_);
    delegate_.send([&](CT_ImageScrollViewDelegate& d) { d.imageScrollViewDoubleClicked(this, point - fit.topLeft()); });
  }
}

void CT_ImageScrollView::mouseDraggedTo(QPointF point, QPointF delta) {
  KV_ASSERT_GUI_THREAD();
  scrollTo(constrained(clickPoint_ - point + originalOrigin_));
  lastDeltaX_ = delta.x();
  lastDeltaY_ = delta.y();
}

void CT_ImageScrollView::mouseUp() {
  KV_ASSERT_GUI_THREAD();
  unsetCursor();
  if (lastDeltaX_ == 0 && lastDeltaY_ == 0) return;
  // Held to the document as the drag is: a flick must not carry the image out of view.
  const QPointF target = constrained(QPointF(origin_.x() - 10 * lastDeltaX_, origin_.y() + 10 * lastDeltaY_));
  lastDeltaX_ = lastDeltaY_ = 0;
  scrollToPoint(target, kGlideMs / 1000.0);
}

void CT_ImageScrollView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  lastMouse_ = event->position();
  mouseDownAt(yUp(event->position()), 1);
}

void CT_ImageScrollView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  mouseDownAt(yUp(event->position()), 2);
}

void CT_ImageScrollView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  // The platform's deltas: x to the right, y downwards.
  const QPointF delta = event->position() - lastMouse_;
  lastMouse_ = event->position();
  mouseDraggedTo(yUp(event->position()), delta);
}

void CT_ImageScrollView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = false;
  mouseUp();
}

void CT_ImageScrollView::paintEvent(QPaintEvent* event) {
  if (image_.isNull()) return;
  // Laid out by the image's own size; the pixels at hand may be a reduced decode of it.
  const QRectF frame = Geometry::aspectFitRect(imageRect_.size(), documentSize_);
  const QRectF exposedView = Geometry::flipped(QRectF(event->rect()), height());
  const QRectF exposedDoc = exposedView.translated(origin_);
  const QRectF source = imageSourceRect(QSizeF(image_.size()), frame, exposedDoc);
  lastSource_ = source;
  if (source.isEmpty()) return;
  QPainter p(this);
  const QTransform device = p.deviceTransform();
  const qreal dpr = device.m11();
  const bool plainScale = device.type() <= QTransform::TxScale && dpr > 0 && dpr == device.m22();
  // A copy for the frame is kept while it is smaller than the image or no larger than the
  // view; a frame larger than both is an enlargement, painted from the image part by part.
  const QSizeF frameDevice = frame.size() * dpr;
  const bool smallFrame = frameDevice.width() < image_.width() ||
                          frameDevice.width() * frameDevice.height() <= width() * height() * dpr * dpr;
  if (plainScale && smallFrame) {
    paintScaledCopy(p, Geometry::flipped(frame.translated(-origin_), height()), dpr);
    return;
  }
  // Enlarged (or drawn turned): only the exposed part is read.
  const QRectF targetDoc = frame.intersected(exposedDoc);
  const QRectF target = Geometry::flipped(targetDoc.translated(-origin_), height());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, image_, source);
  resampled_ += qint64(std::ceil(source.width())) * qint64(std::ceil(source.height()));
}

void CT_ImageScrollView::paintScaledCopy(QPainter& p, const QRectF& frameView, qreal dpr) {
  // Scaling a large image down costs a paint tens of milliseconds; it is done once for the
  // frame's size in device pixels, and a paint copies the pixels it exposes.
  const QSize size(std::max(1, qRound(frameView.width() * dpr)), std::max(1, qRound(frameView.height() * dpr)));
  if (scaled_.isNull() || scaledFrom_ != image_.cacheKey() || scaled_.size() != size) {
    scaled_ = QImage();  // the old copy goes before the new one is made
    QImage copy(size, image_.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    copy.fill(Qt::transparent);
    QPainter cp(&copy);
    cp.setRenderHint(QPainter::SmoothPixmapTransform);
    cp.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image_);
    cp.end();
    scaled_ = copy;
    scaledFrom_ = image_.cacheKey();
    resampled_ += qint64(image_.width()) * image_.height();
  }
  // Placed on whole device pixels, so that the copy is blitted rather than filtered again.
  const QTransform device = p.deviceTransform();
  const QPointF corner = device.map(frameView.topLeft());
  const QPointF at = device.inverted().map(QPointF(std::round(corner.x()), std::round(corner.y())));
  p.drawImage(QRectF(at, QSizeF(size) / dpr), scaled_, QRectF(QPointF(0, 0), QSizeF(size)));
}

/*
 * Keeps a popover window as an overlay child of a host top-level window, with its frame held in
 * the host's y-up coordinates. Every frame change goes through setFrame and place, which turn
 * frame_ into Qt's y-down geometry, fill the window with the frame view and recompute the click
 * mask. The frame view holds the style and is created by the first setPopoverContentView. Spacing
 * setters ask a relayout function for a new frame and content frame, and applyLayout applies both
 * together. attachToParent must come before orderFront, which shows nothing without a host.
 */
#include "ui/widgets/popover/sfb_popover_window.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainterPathStroker>
#include <QRegion>
#include <QTransform>

#include "platform/geometry.h"
#include "platform/gui_thread.h"
#include "platform/window_registry.h"

// The opacity effect is the one setAlphaValue later adjusts. Until a host is attached, frame_ only
// records the rectangle.
SFBPopoverWindow::SFBPopoverWindow(const QRectF& contentRect) : QWidget(nullptr) {
  KV_ASSERT_GUI_THREAD();
  setAttribute(Qt::WA_TranslucentBackground);
  setGraphicsEffect(new QGraphicsOpacityEffect(this));
  frame_ = QRectF(contentRect.topLeft(), contentRect.size());
  hide();
}

QRectF SFBPopoverWindow::contentRectForFrameRect(const QRectF& r) const {
  return frameView_ ? frameView_->contentRectForFrameRect(r) : QRectF();
}

QRectF SFBPopoverWindow::frameRectForContentRect(const QRectF& r) const {
  return frameView_ ? frameView_->frameRectForContentRect(r) : QRectF();
}

std::unique_ptr<QWidget> SFBPopoverWindow::setPopoverContentView(QWidget* view) {
  KV_ASSERT_GUI_THREAD();
  // Setting the current view again returns nothing, so the caller is never handed a view that is
  // still in use.
  if (frameView_ && contentView_ == view) return nullptr;
  if (!frameView_) frameView_ = new SFBPopoverWindowFrame(this);
  // A null view gives an empty content rectangle, so the window shrinks to the frame drawn around
  // nothing.
  const QRectF viewFrame = view ? QRectF(QPointF(0, 0), QSizeF(view->size())) : QRectF(0, 0, 0, 0);
  const QRectF f = frameRectForContentRect(viewFrame);
  // The origin is reset to (0, 0), the host's bottom-left, until the caller moves the window.
  setFrame(QRectF(QPointF(0, 0), f.size()));
  std::unique_ptr<QWidget> replaced;
  // The old view is unparented before the unique_ptr takes it, so deleting the frame view cannot
  // delete it too.
  if (contentView_ && contentView_ != view) {
    contentView_->hide();
    contentView_->setParent(nullptr);
    replaced.reset(contentView_.data());
  }
  contentView_ = view;
  if (view) {
    view->setParent(frameView_);
    // The content rectangle is worked out y-up inside the frame, then flipped by the frame's
    // height into y-down child geometry.
    const QRectF c = contentRectForFrameRect(QRectF(QPointF(0, 0), f.size()));
    view->setGeometry(Geometry::flipped(c, f.height()).toRect());
    view->show();
  }
  return replaced;
}

void SFBPopoverWindow::setContentSize(QSizeF size) {
  // The origin is kept, so in y-up terms the bottom-left corner stays put while the window grows
  // or shrinks.
  setFrame(QRectF(frame_.topLeft(), frameRectForContentRect(QRectF(QPointF(0, 0), size)).size()));
}

void SFBPopoverWindow::setFrame(const QRectF& frame) {
  frame_ = frame;
  place();
}

void SFBPopoverWindow::place() {
  // Sizes are rounded up, so a fractional frame is never cut short by a pixel.
  const QSize s(Geometry::toIntSafe(std::ceil(frame_.width())), Geometry::toIntSafe(std::ceil(frame_.height())));
  // A host supplies the height needed to flip y-up into Qt's y-down placement. Without one, only
  // the size is applied.
  if (host_)
    setGeometry(Geometry::flipped(frame_, host_->height()).toRect().topLeft().x(),
                Geometry::flipped(frame_, host_->height()).toRect().topLeft().y(), s.width(), s.height());
  else
    resize(s);
  if (frameView_) frameView_->setGeometry(0, 0, s.width(), s.height());
  updateMouseRegion();
  update();
}

void SFBPopoverWindow::updateMouseRegion() {
  // With no frame view, or a movable popover, the whole rectangle takes clicks.
  if (!frameView_ || frameView_->style().movable) {
    clearMask();
    return;
  }
  const QSize s = size();
  const PopoverFrameStyle& style = frameView_->style();
  const QRectF bounds(0, 0, s.width(), s.height());
  // Maps the y-up outline into y-down widget coordinates (y becomes height − y).
  const QPainterPath body = QTransform(1, 0, 0, -1, 0, s.height())
                                .map(popoverFramePathForContentRect(style, contentRectForFrameRect(bounds)).qpath());
  // The border's stroke and the body's smoothed edge reach a little past the path.
  QPainterPathStroker edge;
  edge.setWidth(style.borderWidth + 2);
  QRegion region;
  // The body and its widened edge are joined, then turned into an integer region that becomes the
  // mask.
  for (const QPolygonF& polygon : body.united(edge.createStroke(body)).toFillPolygons())
    region += QRegion(polygon.toPolygon(), Qt::WindingFill);
  setMask(region);
}

void SFBPopoverWindow::attachToParent(QWidget* parentWindow) {
  KV_ASSERT_GUI_THREAD();
  // Any widget in the same top-level window counts as the same host, so attaching again does
  // nothing.
  QWidget* host = parentWindow ? parentWindow->window() : nullptr;
  if (host_ == host) return;
  detachFromParent();
  host_ = host;
  if (!host) return;
  // Qt deletes a widget's children right after its destroyed signal: leave first, so the
  // popover's own pointer stays the only owner.
  hostGone_ = connect(host, &QObject::destroyed, this, [this] { detachFromParent(); });
  setParent(host);
  // The flipped position depends on the host's height, so host resizes must call place again.
  host->installEventFilter(this);
  place();
}

void SFBPopoverWindow::detachFromParent() {
  disconnect(hostGone_);
  if (host_) host_->removeEventFilter(this);
  // Unparenting last keeps the host's destruction from deleting the window.
  WindowRegistry::unregisterWindow(this);
  host_ = nullptr;
  hide();
  setParent(nullptr);
}

void SFBPopoverWindow::orderFront() {
  KV_ASSERT_GUI_THREAD();
  if (!host_) return;  // no parent window: not shown
  place();
  show();
  raise();
  // Registration happens on every show; only detaching removes it.
  WindowRegistry::registerWindow(this, WindowRegistry::Kind::Popover);
  WindowRegistry::bringToFront(this);
}

void SFBPopoverWindow::orderOut() {
  KV_ASSERT_GUI_THREAD();
  hide();
}

void SFBPopoverWindow::setAlphaValue(qreal a) {
  alpha_ = a;
  // The static_cast relies on the effect installed in the constructor.
  if (auto* e = static_cast<QGraphicsOpacityEffect*>(graphicsEffect())) e->setOpacity(a);
}

bool SFBPopoverWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void SFBPopoverWindow::applyLayout(const PopoverWindowLayout& l) {
  const bool wasVisible = isVisible();
  // The content is placed with the new frame's height before the window itself moves.
  if (contentView_)
    contentView_->setGeometry(Geometry::flipped(l.contentFrame, l.frame.height()).toRect());
  setFrame(l.frame);
  frameView_->update();
  if (wasVisible) show();
}

void SFBPopoverWindow::setPopoverPosition(PopoverPosition position) {
  KV_ASSERT_GUI_THREAD();
  // An unchanged position skips the relayout, so the window does not shift.
  if (position == popoverPosition()) return;
  applyLayout(popoverRelayoutForPosition(frameView_->style(), frame_, position));
}

void SFBPopoverWindow::setDistance(qreal v) {
  applyLayout(popoverRelayoutForArrowSpace(frameView_->style(), frame_, ArrowSpaceSetting::Distance, v));
}

void SFBPopoverWindow::setArrowHeight(qreal v) {
  applyLayout(popoverRelayoutForArrowSpace(frameView_->style(), frame_, ArrowSpaceSetting::ArrowHeight, v));
}

void SFBPopoverWindow::setBorderWidth(qreal v) {
  applyLayout(popoverRelayoutForAllRound(frameView_->style(), frame_, AllRoundSetting::BorderWidth, v));
}

void SFBPopoverWindow::setViewMargin(qreal v) {
  applyLayout(popoverRelayoutForAllRound(frameView_->style(), frame_, AllRoundSetting::ViewMargin, v));
}

void SFBPopoverWindow::setBorderColor(const QColor& c) {
  frameView_->setBorderColor(c);
  frameView_->update();
}

void SFBPopoverWindow::setCornerRadius(qreal v) {
  // The radius changes only the outline, not the size, so only the mask and the paint are redone.
  frameView_->style().cornerRadius = v;
  updateMouseRegion();
  frameView_->update();
}

void SFBPopoverWindow::setDrawsArrow(bool v) {
  frameView_->style().drawsArrow = v;
  updateMouseRegion();
  frameView_->update();
}

void SFBPopoverWindow::setArrowWidth(qreal v) {
  frameView_->style().arrowWidth = v;
  updateMouseRegion();
  frameView_->update();
}

void SFBPopoverWindow::setDrawRoundCornerBesideArrow(bool v) {
  frameView_->style().drawRoundCornerBesideArrow = v;
  updateMouseRegion();
  frameView_->update();
}

void SFBPopoverWindow::setMovable(bool v) {
  frameView_->style().movable = v;
  updateMouseRegion();
}

void SFBPopoverWindow::setPopoverBackgroundColor(const QColor& c) {
  // An equal colour skips the repaint.
  if (c == frameView_->backgroundColor()) return;
  frameView_->setBackgroundColor(c);
  frameView_->update();
}

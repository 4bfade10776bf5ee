#include "ui/widgets/hud/hud_effect.h"

#include <QPainter>
#include <QWidget>

// The owner repaints what changes: the effect itself would mark all of its source dirty,
// and under a full-window HUD that is the whole window.
void HudEffect::setOpacity(qreal o) { opacity_ = o; }

void HudEffect::setScale(qreal s) { scale_ = s; }

void HudEffect::draw(QPainter* painter) {
  if (opacity_ <= 0) return;
  // At full opacity and scale 1 the view draws itself, within the region being repainted;
  // a spinner tick then repaints only the spinner.
  if (opacity_ == 1 && scale_ == 1) {
    drawSource(painter);
    return;
  }
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  auto* view = qobject_cast<QWidget*>(parent());
  if (scale_ != 1) {
    const QPointF centre = view ? QRectF(view->rect()).center() : boundingRect().center();
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
  }
  if (view && !sourceArea_.isEmpty()) {
    // Only the part that holds the drawing: a view-sized offscreen picture per frame costs
    // a window-sized fill and copy, most of it transparent. Rendering the view from inside
    // its own effect draws it plainly, as the source picture would.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap pixmap((QSizeF(sourceArea_.size()) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    view->render(&pixmap, QPoint(), QRegion(sourceArea_), QWidget::DrawChildren);
    painter->drawPixmap(sourceArea_.topLeft(), pixmap);
  } else {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (!pixmap.isNull()) painter->drawPixmap(offset, pixmap);
  }
  painter->restore();
}

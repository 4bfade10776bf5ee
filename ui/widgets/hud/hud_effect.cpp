#include "ui/widgets/hud/hud_effect.h"

#include <QPainter>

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
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  if (scale_ != 1) {
    const QPointF centre = boundingRect().center();
    painter->translate(centre);
    painter->scale(scale_, scale_);
    painter->translate(-centre);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
  }
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

#pragma once
// The HUD's alpha and zoom: the whole view, children included, drawn at an opacity and
// scaled about its centre (as a layer transform with the centre as anchor would). Setting
// either repaints nothing by itself: the view marks the area it draws in.
#include <QGraphicsEffect>

class HudEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit HudEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
  void setOpacity(qreal o);
  void setScale(qreal s);
  // The part of the view that holds its drawing (its own coordinates, at scale 1); an
  // empty one stands for all of it. Only that part is drawn offscreen during a fade.
  void setSourceArea(const QRect& area) { sourceArea_ = area; }
  qreal opacity() const { return opacity_; }
  qreal scale() const { return scale_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal opacity_ = 1;
  qreal scale_ = 1;
  QRect sourceArea_;
};

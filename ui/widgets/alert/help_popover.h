#pragma once
// The alert's help popover: a bubble holding one text field, its arrow on the view it was
// shown for (at one of its edges: 0 min-x, 1 min-y, 2 max-x, 3 max-y, y up).
//
// A window of its own, so that a help longer than the alert is shown whole rather than
// cut by the alert's edges: a tool tip window, which the window system places exactly,
// never activates (the keyboard stays with the alert) and the alert's modality never
// blocks. It lies on the alert's screen, on another edge when the preferred one has no
// room, and clear of the views it is asked to keep clear of when the screen allows. A Qt
// child of the alert's window, it follows that window, hides with it and dies with it.
// A click on it puts it away.
#include <QLabel>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class HelpPopover : public QWidget {
  Q_OBJECT
 public:
  explicit HelpPopover(QWidget* window);
  QLabel* textField() const { return textField_; }
  bool isShown() const { return isVisible(); }
  void setKeepClear(const QList<QWidget*>& views);
  // `rect` in `ofView`'s own (y-down) coordinates.
  void showRelativeToRect(const QRect& rect, QWidget* ofView, int preferredEdge);
  void close();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  QPainterPath outline() const;

  QLabel* textField_;
  QPointer<QWidget> host_, ofView_;
  QList<QPointer<QWidget>> keepClear_;
  QRect anchorRect_;
  int preferredEdge_ = 3;
  int edge_ = 3;     // where it went
  QPoint arrowTip_;  // in this widget
};

/*
 * Shows a help bubble as a frameless tool tip window beside a view of the alert and keeps it
 * there. showRelativeToRect records the anchor rectangle, the view and the preferred edge; place()
 * then sizes the text, asks placePopoverBeside for a frame and an edge, and derives the arrow tip,
 * the label's offset and the window mask from them. paintEvent and the mask both come from
 * outline(), so they follow edge_ and arrowTip_ as place() last set them. The filter on the host
 * window places it again when the host moves or resizes, and hides it when the host hides or loses
 * activation.
 */
#include "ui/widgets/alert/help_popover.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QScreen>

#include "platform/gui_thread.h"
#include "ui/widgets/alert/help_popover_placement.h"

namespace {
// kArrow is how far the arrow reaches out of the body, kMargin the padding around the text and
// kCorner the radius of the body's corners.
constexpr int kArrow = 8;
constexpr int kMargin = 10;
constexpr int kTextWidth = 260;  // a readable line
constexpr int kCorner = 6;
// The arrow is drawn at least this far from a corner of the body.
constexpr int kArrowInset = kArrow + kCorner;
}  // namespace

HelpPopover::HelpPopover(QWidget* window)
    : QWidget(window, Qt::ToolTip | Qt::FramelessWindowHint), textField_(new QLabel(this)), host_(window) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Round corners and the arrow: transparent around them where a compositor blends, cut
  // out by the mask where none does.
  setAttribute(Qt::WA_TranslucentBackground);
  textField_->setWordWrap(true);
  textField_->setTextInteractionFlags(Qt::NoTextInteraction);
  // Clicks fall through the label to the popover itself, whose mousePressEvent puts it away.
  textField_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette pal = textField_->palette();
  pal.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  textField_->setPalette(pal);
  if (host_) host_->installEventFilter(this);
  hide();
}

// Held as QPointer, so a view deleted later is skipped by place() rather than followed.
void HelpPopover::setKeepClear(const QList<QWidget*>& views) {
  keepClear_.clear();
  for (QWidget* v : views) keepClear_.append(v);
}

void HelpPopover::showRelativeToRect(const QRect& rect, QWidget* ofView, int preferredEdge) {
  KV_ASSERT_GUI_THREAD();
  // With no host or no view nothing is shown, and the earlier anchor and view are kept.
  if (!host_ || ofView == nullptr) return;
  ofView_ = ofView;
  anchorRect_ = rect;
  preferredEdge_ = preferredEdge;
  place();
  show();
  raise();
}

void HelpPopover::place() {
  if (!host_ || !ofView_) return;
  // Global coordinates, the space both placePopoverBeside and setGeometry of a top-level window
  // use.
  const QRect anchor(ofView_->mapToGlobal(anchorRect_.topLeft()), anchorRect_.size());
  const QScreen* screen = host_->screen();
  // With no screen, an 8000 by 8000 room centred on the anchor leaves the placement all but
  // unbounded.
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(anchor.center() - QPoint(4000, 4000), QSize(8000, 8000));
  // A readable width, narrower on a narrow screen and wider when the text would not fit
  // its height: every line is shown.
  const int widest = std::max(kArrowInset, room.width() - 2 * kMargin - kArrow);
  // On a 1920-wide room, widest is 1920 - 20 - 8 = 1892 and the text gets 260; on a 200-wide room
  // it gets 172.
  int textWidth = std::min(kTextWidth, widest);
  int textHeight = textField_->heightForWidth(textWidth);
  // Each pass widens by 130 (260, 390, 520...) up to widest, until the text with its margins and
  // arrow fits the room's height.
  while (textHeight + 2 * kMargin + kArrow > room.height() && textWidth < widest) {
    textWidth = std::min(widest, textWidth + kTextWidth / 2);
    textHeight = textField_->heightForWidth(textWidth);
  }
  // At least 16 of text height, so an empty help still gets a visible body.
  const QSize body(textWidth + 2 * kMargin, std::max(textHeight, 16) + 2 * kMargin);
  QList<QRect> keepClear;
  // Only views shown now are kept clear of.
  for (const QPointer<QWidget>& v : keepClear_)
    if (v && v->isVisible()) keepClear.append(QRect(v->mapToGlobal(QPoint(0, 0)), v->size()));
  const PopoverPlacement at = placePopoverBeside(anchor, body, kArrow, kArrowInset, preferredEdge_, room, keepClear);
  edge_ = at.edge;
  setGeometry(at.frame);
  // The tip sits on the middle of the anchor's side that faces the body: edge 3 puts the body
  // above, so the tip is at the anchor's top centre.
  const QPoint tip = edge_ == 0 ? QPoint(anchor.left(), anchor.center().y())
                     : edge_ == 1 ? QPoint(anchor.center().x(), anchor.bottom())
                     : edge_ == 2 ? QPoint(anchor.right(), anchor.center().y())
                                  : QPoint(anchor.center().x(), anchor.top());
  arrowTip_ = tip - at.frame.topLeft();
  // The arrow takes the body's left strip when it lies right of the anchor (2) and the top strip
  // when below (1), so the text moves past it.
  const int dx = edge_ == 2 ? kArrow : 0, dy = edge_ == 1 ? kArrow : 0;
  textField_->setGeometry(kMargin + dx, kMargin + dy, textWidth, body.height() - 2 * kMargin);
  QPainterPathStroker edge;
  edge.setWidth(2);
  const QPainterPath shape = outline();
  // The mask takes in a 2-pixel stroke around the outline, so the antialiased border is not cut
  // off where the mask shapes the window.
  setMask(QRegion(shape.united(edge.createStroke(shape)).toFillPolygon().toPolygon(), Qt::WindingFill));
  update();
}

void HelpPopover::close() {
  KV_ASSERT_GUI_THREAD();
  hide();
}

bool HelpPopover::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && isVisible()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize: place(); break;
      // Hidden with the alert (also when it is put away without a button); and not left
      // floating over the windows the user went to.
      case QEvent::Hide:
      case QEvent::WindowDeactivate: hide(); break;
      default: break;
    }
  }
  // The host's events are never swallowed.
  return QWidget::eventFilter(watched, event);
}

void HelpPopover::mousePressEvent(QMouseEvent* event) {
  // Accepted, so the press goes no further than the popover.
  event->accept();
  close();
}

QPainterPath HelpPopover::outline() const {
  QRectF body = rect();
  // The arrow's strip is taken off the side that faces the anchor.
  if (edge_ == 3) body.setBottom(body.bottom() - kArrow);
  if (edge_ == 1) body.setTop(body.top() + kArrow);
  if (edge_ == 0) body.setRight(body.right() - kArrow);
  if (edge_ == 2) body.setLeft(body.left() + kArrow);
  QPainterPath path;
  // Half a pixel in, so the 1-pixel pen falls on whole pixels.
  path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
  QPainterPath arrow;
  const QPointF t = arrowTip_;
  if (edge_ == 3 || edge_ == 1) {
    // The arrow's base lies one pixel inside the body, so the union has no seam between them.
    const qreal base = edge_ == 3 ? body.bottom() - 1 : body.top() + 1;
    // Kept 10 pixels from the body's ends, clear of its rounded corners, whatever the anchor's
    // position.
    const qreal x = std::clamp<qreal>(t.x(), body.left() + 10, body.right() - 10);
    arrow.moveTo(x - kArrow, base);
    arrow.lineTo(x, edge_ == 3 ? base + kArrow : base - kArrow);
    arrow.lineTo(x + kArrow, base);
  } else {
    const qreal base = edge_ == 0 ? body.right() - 1 : body.left() + 1;
    const qreal y = std::clamp<qreal>(t.y(), body.top() + 10, body.bottom() - 10);
    arrow.moveTo(base, y - kArrow);
    arrow.lineTo(edge_ == 0 ? base + kArrow : base - kArrow, y);
    arrow.lineTo(base, y + kArrow);
  }
  arrow.closeSubpath();
  return path.united(arrow);
}

void HelpPopover::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = outline();
  p.fillPath(path, QColor(0x30, 0x30, 0x34, 245));
  p.setPen(QPen(QColor(0x60, 0x60, 0x66), 1));
  p.drawPath(path);
}

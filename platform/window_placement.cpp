#include "platform/window_placement.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

// The start of a span `length` long inside [lo, lo + extent), as near `pos` as fits. A span
// that cannot fit starts at lo: a title bar and the first controls stay reachable.
int clampSpan(int pos, int length, int lo, int extent) {
  if (length >= extent) return lo;
  return std::clamp(pos, lo, lo + extent - length);
}

QMargins frameMarginsOf(const QWidget* w) {
  const QRect f = w->frameGeometry(), g = w->geometry();
  const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
  return QMargins(std::max(0, m.left()), std::max(0, m.top()), std::max(0, m.right()), std::max(0, m.bottom()));
}

// A window not yet mapped has no frame to measure: one already mapped tells what the window
// manager draws around a window (nothing, where none runs).
QMargins estimatedFrameMargins(const QWidget* window, const QWidget* owner) {
  if (owner != nullptr && owner->isVisible()) {
    const QMargins m = frameMarginsOf(owner);
    if (!m.isNull()) return m;
  }
  for (const QWidget* top : QApplication::topLevelWidgets()) {
    if (top == window || !top->isVisible() || top->windowType() == Qt::Popup || top->windowType() == Qt::ToolTip) continue;
    const QMargins m = frameMarginsOf(top);
    if (!m.isNull()) return m;
  }
  return {};
}

// The minimum the window keeps: its own where set, its layout's otherwise.
QSize minimumOf(const QWidget* w) {
  const QSize hint = w->minimumSizeHint();
  QSize m = w->minimumSize();
  if (m.width() <= 0) m.setWidth(std::max(0, hint.width()));
  if (m.height() <= 0) m.setHeight(std::max(0, hint.height()));
  return m;
}

QScreen* screenOf(const QWidget* w, const QRect& at) {
  if (QScreen* s = QGuiApplication::screenAt(at.center())) return s;
  if (QScreen* s = w->screen()) return s;
  return QGuiApplication::primaryScreen();
}

void apply(QWidget* w, const Placement& p, const QMargins& frame) {
  if (!p.framePosition) {
    w->resize(p.size);
    return;
  }
  // The client's own rectangle: a frame position handed to a window not yet mapped would be
  // taken as the client's, and the title bar would go above the spot.
  w->setGeometry(QRect(*p.framePosition + QPoint(frame.left(), frame.top()), p.size));
}

}  // namespace

Placement place(const Request& r) {
  const QMargins& m = r.frame;
  const QSize room(r.available.width() - m.left() - m.right(), r.available.height() - m.top() - m.bottom());
  Placement out{r.want.boundedTo(room).expandedTo(r.minimum), std::nullopt};
  const QSize framed = out.size.grownBy(m);
  std::optional<QPoint> at = r.framePosition;
  if (r.owner)
    at = QPoint(r.owner->x() + (r.owner->width() - framed.width()) / 2,
                r.owner->y() + (r.owner->height() - framed.height()) / 2);
  if (!at) return out;
  out.framePosition = QPoint(clampSpan(at->x(), framed.width(), r.available.x(), r.available.width()),
                             clampSpan(at->y(), framed.height(), r.available.y(), r.available.height()));
  return out;
}

void placeOnFirstShow(QWidget* w, QWidget* owner) {
  if (w == nullptr) return;
  if (owner != nullptr && !owner->isVisible()) owner = nullptr;
  // The sizes as the show would find them: polished, and a fixed-size layout's bounds set.
  w->ensurePolished();
  if (QLayout* layout = w->layout()) layout->activate();
  Request r;
  const QSize hint = w->sizeHint();
  r.want = w->testAttribute(Qt::WA_Resized) || !hint.isValid() ? w->size() : hint;
  r.minimum = minimumOf(w);
  r.frame = estimatedFrameMargins(w, owner);
  QScreen* screen = nullptr;
  if (owner != nullptr) {
    r.owner = owner->frameGeometry();
    screen = screenOf(owner, *r.owner);
  } else if (w->testAttribute(Qt::WA_Moved)) {
    r.framePosition = w->pos();
    screen = screenOf(w, QRect(w->pos(), r.want));
  } else {
    screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) return;
  r.available = screen->availableGeometry();
  apply(w, place(r), r.frame);
}

void keepOnScreen(QWidget* w) {
  if (w == nullptr) return;
  const QRect frame = w->frameGeometry();
  QScreen* screen = screenOf(w, frame);
  if (screen == nullptr) return;
  Request r;
  r.want = w->size();
  r.minimum = minimumOf(w);
  r.available = screen->availableGeometry();
  r.frame = frameMarginsOf(w);
  r.framePosition = frame.topLeft();
  const Placement p = place(r);
  if (p.size == w->size() && p.framePosition == frame.topLeft()) return;
  apply(w, p, r.frame);
}

}  // namespace WindowPlacement

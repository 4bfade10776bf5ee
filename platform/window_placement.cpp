#include "platform/window_placement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#ifdef KV_WITH_XCB
#include <xcb/xcb.h>
#define KV_WINDOW_PLACEMENT_XCB 1
#endif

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

// The client size a window that was never sized asks for: its hint, held to its maximum.
// A layout whose height follows its width (wrapped text) hints the height for the hint's
// own width; held narrower (a fixed width, or the screen's), the text takes more lines, so
// the height is taken again for the width the window will get, or the text is cut.
QSize hintedSize(const QWidget* w, const QRect& available, const QMargins& frame) {
  Request r;
  r.want = w->sizeHint().boundedTo(w->maximumSize());
  r.minimum = minimumOf(w);
  r.available = available;
  r.frame = frame;
  if (const QLayout* layout = w->layout(); layout != nullptr && layout->hasHeightForWidth())
    r.want.setHeight(layout->totalHeightForWidth(place(r).size.width()));
  return r.want;
}

QScreen* screenOf(const QWidget* w, const QRect& at) {
  if (QScreen* s = QGuiApplication::screenAt(at.center())) return s;
  if (QScreen* s = w->screen()) return s;
  return QGuiApplication::primaryScreen();
}

// The window as it is now, on the screen it lies on: its size to keep, inside that screen.
std::optional<Request> requestAsItIs(const QWidget* w) {
  QScreen* screen = screenOf(w, w->frameGeometry());
  if (screen == nullptr) return std::nullopt;
  Request r;
  r.want = w->size();
  r.minimum = minimumOf(w);
  r.available = screen->availableGeometry();
  r.frame = frameMarginsOf(w);
  return r;
}

void apply(QWidget* w, const Placement& p, const QMargins& frame) {
  if (!p.framePosition) {
    w->resize(p.size);
    return;
  }
  // The client's own rectangle: a frame position handed to a window not yet mapped would be
  // taken as the client's, and the title bar would go above the spot.
  w->setGeometry(QRect(*p.framePosition + QPoint(frame.left(), frame.top()), p.size));
  // An unchanged geometry stops at the widget: the native window would map again without a
  // position of its own, and a window manager would place it anew.
  if (QWindow* handle = w->windowHandle()) handle->setPosition(handle->position());
}

// Once the window manager has framed the window. A place the window manager chose may not
// have reached Qt yet: only a place of our own is moved; the size is fitted either way.
void fitFramed(QWidget* w) {
  if (w->testAttribute(Qt::WA_Moved)) {
    keepOnScreen(w);
    return;
  }
  const std::optional<Request> r = requestAsItIs(w);
  if (!r) return;
  const QSize size = place(*r).size;
  if (size != w->size()) w->resize(size);
}

#ifdef KV_WINDOW_PLACEMENT_XCB
// The frame a window manager gives a window is known only once the manager says what it
// is (_NET_FRAME_EXTENTS); the estimate made before the first show can miss parts of it (a
// resize handle a fixed-size window lacks). When it is said, the window is fitted again.
class FrameWatch final : public QAbstractNativeEventFilter {
 public:
  static void watch(QWidget* w) {
    static FrameWatch filter;
    static QCoreApplication* installedOn = nullptr;
    if (installedOn != QCoreApplication::instance()) {
      auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
      if (x11 == nullptr || x11->connection() == nullptr) return;
      static constexpr char kName[] = "_NET_FRAME_EXTENTS";
      xcb_intern_atom_reply_t* reply =
          xcb_intern_atom_reply(x11->connection(), xcb_intern_atom(x11->connection(), 0, sizeof kName - 1, kName), nullptr);
      if (reply == nullptr) return;
      filter.frameExtents_ = reply->atom;
      free(reply);
      installedOn = QCoreApplication::instance();
      installedOn->installNativeEventFilter(&filter);
    }
    std::erase_if(filter.pending_, [](const auto& entry) { return entry.second.isNull(); });
    filter.pending_[w->winId()] = w;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (change->atom != frameExtents_) return false;
    const auto it = pending_.find(change->window);
    if (it == pending_.end()) return false;
    QPointer<QWidget> w = it->second;
    pending_.erase(it);
    // After Qt has seen the change itself: its frame margins are stale until then.
    QMetaObject::invokeMethod(
        qApp, [w] {
          if (w && w->isVisible()) fitFramed(w);
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
  std::unordered_map<WId, QPointer<QWidget>> pending_;
};

void fitAgainWhenFramed(QWidget* w) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) FrameWatch::watch(w);
}
#else
void fitAgainWhenFramed(QWidget*) {}
#endif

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
  const bool sized = w->testAttribute(Qt::WA_Resized) || !w->sizeHint().isValid();
  r.want = sized ? w->size() : w->sizeHint().boundedTo(w->maximumSize());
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
  if (!sized) r.want = hintedSize(w, r.available, r.frame);
  apply(w, place(r), r.frame);
  fitAgainWhenFramed(w);
}

void keepOnScreen(QWidget* w) {
  if (w == nullptr) return;
  std::optional<Request> r = requestAsItIs(w);
  if (!r) return;
  r->framePosition = w->frameGeometry().topLeft();
  // Applied even where nothing changes: a window manager re-places a window mapped again
  // without a position of its own, and one that belongs to it was centred over the old place.
  apply(w, place(*r), r->frame);
}

namespace {

// The window's frame around `client`, centred on `centre` (as QRect::center() reads it, so
// that growing it again and again about its own centre never creeps), fitted inside its
// screen.
void placeAbout(QWidget* w, QSize client, QPoint centre, QScreen* screen) {
  Request r;
  r.want = client;
  r.minimum = minimumOf(w);
  r.available = screen->availableGeometry();
  r.frame = w->isVisible() ? frameMarginsOf(w) : estimatedFrameMargins(w, nullptr);
  const QSize framed = place(r).size.grownBy(r.frame);
  r.framePosition = centre - QPoint((framed.width() - 1) / 2, (framed.height() - 1) / 2);
  apply(w, place(r), r.frame);
}

}  // namespace

void centreOnScreen(QWidget* w) {
  if (w == nullptr) return;
  w->ensurePolished();
  QScreen* screen = w->isVisible() ? screenOf(w, w->frameGeometry()) : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QSize client = w->testAttribute(Qt::WA_Resized) || !w->sizeHint().isValid()
                           ? w->size()
                           : hintedSize(w, screen->availableGeometry(),
                                        w->isVisible() ? frameMarginsOf(w) : estimatedFrameMargins(w, nullptr));
  placeAbout(w, client, screen->availableGeometry().center(), screen);
}

void resizeKeepingCentre(QWidget* w, QSize size) {
  if (w == nullptr) return;
  if (!w->isVisible()) {
    w->resize(size);
    return;
  }
  QScreen* screen = screenOf(w, w->frameGeometry());
  if (screen == nullptr) return;
  placeAbout(w, size, w->frameGeometry().center(), screen);
}

}  // namespace WindowPlacement

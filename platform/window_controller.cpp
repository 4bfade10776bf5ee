/*
 * Builds the controller's window once, on demand: the widget is detached into a top-level window,
 * watched through an event filter and registered. showWindow places it and raises it. A close
 * asked for by the user goes through windowShouldClose(), while close() sets closing_ so that its
 * own request is not questioned. Either way, windowWillClose and the notification go out before
 * the close proceeds.
 */
#include "platform/window_controller.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

#include "platform/gui_thread.h"
#include "platform/modal.h"
#include "platform/notification_center.h"
#include "platform/window_placement.h"

WindowController::WindowController(QString windowNibName, QObject* parent)
    : QObject(parent), nibName_(std::move(windowNibName)) {}

WindowController::~WindowController() {
  if (window_) {
    window_->removeEventFilter(this);
    // Deleted through Modal::deleteWidget, so a nested loop still running over the window does not
    // meet a freed widget.
    Modal::deleteWidget(window_.data());
  }
}

QWidget* WindowController::window() {
  KV_ASSERT_GUI_THREAD();
  if (window_) return window_;
  QWidget* w = buildWindow();
  if (w == nullptr) return nullptr;
  // Detached from any parent buildWindow gave it, so that the controller, not a parent widget,
  // owns the window.
  w->setParent(nullptr);
  w->setWindowFlag(Qt::Window, true);
  // Set before windowDidLoad runs, so a call to window() from inside it returns w instead of
  // building again; addCloseKey also reads window_.
  window_ = w;
  w->installEventFilter(this);
  WindowRegistry::registerWindow(w, windowKind());
  // Ctrl+W closes the window as its title bar's close button does: through
  // windowShouldClose(), so an alert answers it as it answers Escape. Set explicitly: the
  // platform's own Close key may be empty (offscreen) or lack Ctrl+W.
  addCloseKey(QKeySequence(Qt::CTRL | Qt::Key_W));
  windowDidLoad();
  return w;
}

void WindowController::addCloseKey(const QKeySequence& key) {
  QWidget* w = window_;
  if (w == nullptr) return;
  auto* action = new QAction(w);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  // Calling the widget's close() sends a Close event, which eventFilter turns into a
  // windowShouldClose() question.
  connect(action, &QAction::triggered, w, [w] { w->close(); });
  w->addAction(action);
}

void WindowController::showWindow() {
  KV_ASSERT_GUI_THREAD();
  QWidget* w = window();
  if (w == nullptr) return;
  placeBeforeShow();
  w->show();
  w->raise();
  w->activateWindow();
  WindowRegistry::bringToFront(w);
}

void WindowController::placeBeforeShow() {
  QWidget* w = window_;
  if (w == nullptr || w->isVisible()) return;
  // Only the first show places the window. After that, the window stays where the user left it and
  // is only pulled back onto the screen.
  if (placed_) {
    WindowPlacement::keepOnScreen(w);
    return;
  }
  placed_ = true;
  WindowPlacement::placeOnFirstShow(w, placementOwner());
}

void WindowController::close() {
  KV_ASSERT_GUI_THREAD();
  if (!window_ || !window_->isVisible()) return;
  // Qt delivers the Close event inside this call, so the flag is set exactly while eventFilter
  // sees it.
  closing_ = true;
  window_->close();
  closing_ = false;
}

bool WindowController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    if (!closing_ && !windowShouldClose()) {
      // The event is ignored and consumed, and the window stays open.
      event->ignore();
      return true;
    }
    emit windowWillClose();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kWindowWillCloseNotification),
                                             QVariant::fromValue(static_cast<QObject*>(this)));
  }
  return QObject::eventFilter(watched, event);
}

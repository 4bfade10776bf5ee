#include "app/one_settings_window.h"

#include <QList>
#include <QPointer>

#include <utility>

#include "model/settings_window_controller.h"
#include "platform/gui_thread.h"

namespace {
QPointer<SettingsWindowController>& theWindow() {
  static QPointer<SettingsWindowController> window;
  return window;
}

// Closed, their deletion posted: still deleted at the application's end if that comes first.
QList<QPointer<SettingsWindowController>>& closing() {
  static QList<QPointer<SettingsWindowController>> list;
  return list;
}
}  // namespace

namespace OneSettingsWindow {

SettingsWindowController* show() {
  KV_ASSERT_GUI_THREAD();
  QPointer<SettingsWindowController>& window = theWindow();
  if (window) {
    window->showWindow();
    return window;
  }
  // Its own until its window closes. Let go of here as the window closes, not when the
  // controller goes: a request in between (its deletion already posted) makes a new one.
  window = SettingsWindowController::createAndShowWindow(SettingsWindowController::WhenClosed::Delete);
  SettingsWindowController* made = window;
  QObject::connect(made, &WindowController::windowWillClose, made, [made] {
    if (theWindow() == made) theWindow() = nullptr;
    closing().removeAll(nullptr);
    closing().append(made);
  });
  return window;
}

SettingsWindowController* current() { return theWindow(); }

void discard() {
  if (SettingsWindowController* window = theWindow()) delete window;
  for (const QPointer<SettingsWindowController>& c : std::exchange(closing(), {}))
    if (c) delete c.data();
}

}  // namespace OneSettingsWindow

#include "app/one_settings_window.h"

#include <QPointer>

#include "model/settings_window_controller.h"
#include "platform/gui_thread.h"

namespace {
QPointer<SettingsWindowController>& theWindow() {
  static QPointer<SettingsWindowController> window;
  return window;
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
  // Its own until its window closes; the pointer turns null then.
  window = SettingsWindowController::createAndShowWindow(SettingsWindowController::WhenClosed::Delete);
  return window;
}

SettingsWindowController* current() { return theWindow(); }

void discard() {
  if (SettingsWindowController* window = theWindow()) delete window;
}

}  // namespace OneSettingsWindow

#pragma once
// The application's one settings window. The menu item, its key and the connect screen's
// gear all ask here, so a second request brings the open window to the front instead of
// making another over the same settings (where one would undo what another chose).
class SettingsWindowController;

namespace OneSettingsWindow {

// Shows the settings window, made when there is none, in front (GUI thread).
SettingsWindowController* show();
// The open settings window's controller, or null; it goes once its window has closed.
SettingsWindowController* current();
// Lets go of it at once (the application's end).
void discard();

}  // namespace OneSettingsWindow

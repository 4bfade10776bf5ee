#pragma once
// What the benches that drive real windows share: a home of their own, an event loop run
// until a condition, and the alerts answered as a user would.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QString>
#include <QThread>

#include <cstdio>
#include <functional>

#include "platform/window_registry.h"
#include "ui/widgets/flat_button/sy_flat_button.h"

namespace benchwin {

// Runs the event loop until done() or the bound passes.
inline bool pump(const std::function<bool()>& done, double seconds) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// HOME, the XDG folders and so the settings, the cache and the session file in `root`.
inline void isolateHome(const QString& root) {
  qputenv("HOME", root.toLocal8Bit());
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString dir = root + "/" + QString::fromLatin1(var).toLower();
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(var, dir.toLocal8Bit());
  }
  QDir().mkpath(root + "/Documents");
}

// Answers the alerts on screen: the session question with Cancel, as the user would; any
// other alert is a finding, printed with its text and then dismissed.
inline void answerAlerts() {
  for (const WindowRegistry::Entry& e : WindowRegistry::orderedWindows()) {
    if (e.kind != WindowRegistry::Kind::Alert || !e.window->isVisible()) continue;
    QString text;
    for (QLabel* l : e.window->findChildren<QLabel*>())
      if (l->isVisible() && !l->text().isEmpty()) text += (text.isEmpty() ? "" : " | ") + l->text();
    SYFlatButton* cancel = nullptr;
    SYFlatButton* any = nullptr;
    for (SYFlatButton* b : e.window->findChildren<SYFlatButton*>()) {
      if (!b->isVisible()) continue;
      if (b->title() == QStringLiteral("Cancel")) cancel = b;
      if (!any) any = b;
    }
    SYFlatButton* press = cancel ? cancel : any;
    std::fprintf(stderr, "alert \"%s\" answered %s\n", qPrintable(text), press ? qPrintable(press->title()) : "(no button)");
    if (!press) continue;
    press->mouseDown();
    press->mouseUp();
  }
}

}  // namespace benchwin

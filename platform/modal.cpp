/*
 * Keeps a stack of modal sessions, each a nested QEventLoop on the caller's stack with a guarded
 * pointer to its window. runModalForWindow pushes a session and erases it once its loop returns,
 * while the stop functions mark it stopped and quit its loop. The stopped flag lets stopModal skip
 * sessions already ending.
 */
#include "platform/modal.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "platform/gui_thread.h"

namespace {

struct Session {
  QEventLoop* loop;
  QPointer<QWidget> window;
  bool stopped = false;
};

std::vector<Session*>& sessions() {
  static std::vector<Session*> list;
  return list;
}

void stop(Session* s) {
  s->stopped = true;
  s->loop->quit();
}

}  // namespace

namespace Modal {

void runModalForWindow(QWidget* window) {
  KV_ASSERT_GUI_THREAD();
  if (window == nullptr) return;
  QEventLoop loop;
  Session session{&loop, window};
  sessions().push_back(&session);
  const Qt::WindowModality previous = window->windowModality();
  // Only a hidden window is made application-modal; one already visible keeps its modality. The
  // old value is restored below only once the window is hidden again.
  if (!window->isVisible()) window->setWindowModality(Qt::ApplicationModal);
  window->show();
  window->raise();
  window->activateWindow();
  // Showing and activating can run events that stop this session first. A quit() before exec()
  // would not end the loop, so the flag is checked instead.
  if (!session.stopped) loop.exec();
  auto& list = sessions();
  std::erase(list, &session);
  if (!session.window.isNull() && !session.window->isVisible()) session.window->setWindowModality(previous);
}

void stopModal() {
  KV_ASSERT_GUI_THREAD();
  auto& list = sessions();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (!(*it)->stopped) {
      stop(*it);
      return;
    }
}

void stopModalForWindow(QWidget* window) {
  KV_ASSERT_GUI_THREAD();
  for (Session* s : sessions())
    if (s->window == window && !s->stopped) stop(s);
}

void abortAllModal() {
  KV_ASSERT_GUI_THREAD();
  // This stops sessions already marked stopped as well; a second quit() changes nothing.
  for (Session* s : sessions()) stop(s);
}

int depth() { return static_cast<int>(sessions().size()); }

bool nestedLoopMayRun() {
  return !sessions().empty() || QApplication::activePopupWidget() != nullptr ||
         QApplication::activeModalWidget() != nullptr;
}

void deleteWidget(QWidget* widget) {
  if (widget == nullptr) return;
  // With no nested loop possible, nothing can still be inside the widget's handlers, so it is
  // deleted at once.
  if (!nestedLoopMayRun()) {
    delete widget;
    return;
  }
  widget->hide();
  widget->deleteLater();
}

QWidget* modalWindow() {
  auto& list = sessions();
  return list.empty() ? nullptr : list.back()->window.data();
}

}  // namespace Modal

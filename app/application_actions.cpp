/*
 * Gives the two application actions to every top-level window. The constructor installs an
 * application-wide event filter and covers the windows already visible, and afterwards each
 * window's Show event calls offerTo.
 */
#include "app/application_actions.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

ApplicationActions::ApplicationActions(QAction* settings, QAction* quit) : mSettings(settings), mQuit(quit) {
  // Windows are shown by many owners (the camera window, settings, alerts): each is seen
  // as it is shown, whoever made it.
  qApp->installEventFilter(this);
  // Windows shown before the filter existed get no Show event, so they are covered here.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) offerTo(w);
}

ApplicationActions::~ApplicationActions() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

void ApplicationActions::offerTo(QWidget* window) const {
  if (window == nullptr || !window->isWindow()) return;
  const Qt::WindowType type = window->windowType();
  if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SplashScreen) return;
  // Either action may already be deleted; its QPointer is then null and it is skipped.
  for (QAction* a : {mSettings.data(), mQuit.data()})
    if (a != nullptr && !window->actions().contains(a)) window->addAction(a);
}

bool ApplicationActions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    if (w->isWindow()) offerTo(w);
  }
  // Returning false only watches, so every event still reaches its target.
  return false;
}

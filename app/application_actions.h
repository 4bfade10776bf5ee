#pragma once
// The application's own menu items, settings and quit, offered from every window: the
// connect window has them in its menu, and every other window of the application gets the
// same two actions, and so their shortcuts, when it is shown. One action per item, so a
// shortcut is never claimed twice.
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

class ApplicationActions : public QObject {
  Q_OBJECT
 public:
  // The two items; they stay with their owner (the connect window's menu).
  ApplicationActions(QAction* settings, QAction* quit);
  ~ApplicationActions() override;

  // Gives the two items to a window (nothing when it has them or is a popup).
  void offerTo(QWidget* window) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QAction> mSettings, mQuit;
};

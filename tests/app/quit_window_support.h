#pragma once
// The quit window as the quit tests read and answer it.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace apptest {

// The quit window while it is up, or null.
inline QWidget* quitWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("QuitProgressWindow") && w->isVisible()) return w;
  return nullptr;
}

// Its count and question, as it reads now.
inline QString quitMessage() {
  QWidget* w = quitWindow();
  QLabel* label = w ? w->findChild<QLabel*>(QStringLiteral("quitMessage")) : nullptr;
  return label ? label->text() : QString();
}

// Once the quit window shows: "Quit Now" pressed (it asks first), then pressed again to
// confirm; `asked` holds the question as it read when confirmed.
inline void confirmQuitNow(QTimer& press, QString& asked) {
  press.setInterval(5);
  QObject::connect(&press, &QTimer::timeout, [&press, &asked] {
    QWidget* w = quitWindow();
    if (!w) return;
    QPushButton* quitNow = w->findChild<QPushButton*>(QStringLiteral("quitNowButton"));
    if (asked.isEmpty()) {
      quitNow->click();  // asks first
      asked = quitMessage();
      return;
    }
    press.stop();
    asked = quitMessage();
    quitNow->click();  // confirmed
  });
  press.start();
}

}  // namespace apptest

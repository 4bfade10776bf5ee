#pragma once
// The window a quit shows while photos the viewer received are still being saved: the
// count of photos still to save going down, a "Quit Now" that gives up the rest once it has
// said how many, and, at the end, the photos that could not be saved. The application ends
// when the last photo is saved (or given up); no window-less process goes on after a quit.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>

class QuitProgressWindow : public QWidget {
  Q_OBJECT
 public:
  // toSave: photos still to save (polled on the GUI thread); failedSince: the photos whose
  // save failed since the quit began; finish: ends the application.
  QuitProgressWindow(std::function<size_t()> toSave, std::function<QStringList()> failed,
                     std::function<void()> giveUp, std::function<void()> finish);

  size_t shownCount() const { return shown_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void poll();
  void askToGiveUp();
  void done();

  std::function<size_t()> toSave_;
  std::function<QStringList()> failed_;
  std::function<void()> giveUp_, finish_;
  QTimer poll_;
  QLabel* message_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* quitNow_ = nullptr;
  QPushButton* keepSaving_ = nullptr;
  size_t shown_ = 0;
  bool asking_ = false, finished_ = false;
};

#pragma once
// The window a quit shows while photos the viewer received are still being saved: the
// count of photos still to save going down, a "Quit Now" that gives up the rest once it has
// said how many (the number it says is kept current while it asks), and the photos the save
// folder refused, held, with the offer to try them again. The application ends when the
// last photo is saved or given up; no window-less process goes on after a quit.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

struct QuitProgressHooks {
  std::function<size_t()> toSave;                     // photos still to save
  std::function<size_t()> toLose;                     // what giveUp gives up now
  std::function<std::vector<std::string>()> refused;  // refused photos held, oldest first
  std::function<void()> retry;                        // tries the refused photos again
  std::function<void()> giveUp;                       // gives up every photo not saved
  std::function<void()> finish;                       // ends the application
};

class QuitProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit QuitProgressWindow(QuitProgressHooks hooks);

  // The count the window shows now.
  size_t shownCount() const { return shown_; }

  // Shows it centred on its screen, as the other windows open, also where no window
  // manager places it.
  void showCentred();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class State { Saving, Asking, Refused, Finished };
  void poll();
  void showSaving(size_t left);
  void showAsking();
  void showRefused(const std::vector<std::string>& names);
  void quitNowClicked();
  void otherClicked();

  QuitProgressHooks hooks_;
  QTimer poll_;
  QLabel* message_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* quitNow_ = nullptr;
  QPushButton* keepSaving_ = nullptr;
  size_t shown_ = 0;
  State state_ = State::Saving;
};

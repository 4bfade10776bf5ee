#pragma once
// The window a quit shows while photos the viewer received are still being saved: the
// count of photos still to save going down, a "Quit Now" that gives up the rest once it has
// said how many (the number it says is kept current while it asks, and a click on a number
// that has changed asks again), and the photos the save folder refused, held, with the
// offer to try them again. After the answer it stays until the photo being written is
// written or refused; "Quit Now" pressed then gives that one up too. Closing it gives up
// nothing. The application ends when the last photo is saved or given up; no window-less
// process goes on after a quit.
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
  std::function<std::string()> writing;               // the photo being written, or ""
  std::function<void()> retry;                        // tries the refused photos again
  std::function<size_t()> giveUp;                     // gives up every photo not saved: how many
  std::function<size_t()> giveUpRefused;              // gives up the held refused photos: how many
  std::function<void(size_t lost)> finish;            // ends the application
};

class QuitProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit QuitProgressWindow(QuitProgressHooks hooks);

  // The count the window shows now.
  size_t shownCount() const { return shown_; }
  // Photos given up so far: by the answer, and after it.
  size_t lost() const { return lost_; }

  // Shows it centred on its screen, as the other windows open, also where no window
  // manager places it; it stays centred as its text grows or shrinks.
  void showCentred();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class State { Saving, Asking, Refused, Finishing, Told, Finished };
  void poll();
  void showSaving(size_t left);
  void showAsking();
  void showRefused(const std::vector<std::string>& names);
  void showFinishing(const std::string& writing);
  void showTold(const std::vector<std::string>& names);
  void quitNowClicked();
  void otherClicked();
  void end();
  // After a change of text: the window takes its new size, centred where it was.
  void refit();

  QuitProgressHooks hooks_;
  QTimer poll_;
  QLabel* message_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* quitNow_ = nullptr;
  QPushButton* keepSaving_ = nullptr;
  size_t shown_ = 0;
  size_t lost_ = 0;
  bool centred_ = false;
  QSize centredSize_;  // the size of its frame when it was last centred
  State state_ = State::Saving;
};

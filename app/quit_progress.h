#pragma once
// The window a quit shows while photos the viewer received are still being saved: the
// count of photos still to save going down (and of those held because the save folder
// refused them), a "Quit Now" that gives up the rest once it has said how many (the number
// it says is kept current while it asks; the answer is taken at the first click unless the
// number grew since, which asks again and says so), and the photos the save folder refused,
// held, with the offer to try them again. It takes over from the refused-photos alert: a
// held photo given up for room meanwhile is told here. After the answer it stays until the
// photo being written is written or refused; "Quit Now" pressed then gives that one up too,
// and it never lands. One whose rename into the folder has begun is not lost: the window then
// waits, with no button, for its writer's outcome, within the end's bound, and says it was
// saved, or at the bound that it may still be saved and quits a moment later with no further
// press. It never ends on a number it did not state last: when what was lost differs (a
// photo written just before "Quit Now", a message being read that held none), or held photos
// were given up for room, it says so first and ends on "Quit". While it asks, its buttons
// stay where they are as the count falls. Closing it gives up nothing. The application ends
// when the last photo is saved or given up; no window-less process goes on after a quit.
// Once the quit is decided the window goes, before the end waits for what is still running.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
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
  // Photos still in messages being read (each message being read counts as one).
  std::function<size_t()> decoding;
  // Read after saving ended: the photos given up as they came, with those still being
  // decoded (each given up as it comes), in one count, so that none is counted twice.
  std::function<size_t()> lostAsTheyCome;
  // Gives up the photo being written unless its rename has begun: whether it did.
  std::function<bool()> giveUpWriting;
  // Whether giveUpWriting would give it up now (its rename has not begun); null: always.
  std::function<bool()> canGiveUpWriting;
  // Held photos given up for room that this window tells (none told elsewhere).
  std::function<size_t()> lostForRoom;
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
  enum class State { Saving, Asking, Refused, Finishing, Landing, Told, Finished };
  // What the last word says of the photo being written.
  enum class InHand { Gone, Refused, WrittenAfterAll, MayStillLand };
  void poll();
  void showSaving(size_t left);
  void showAsking();
  void showRefused(const std::vector<std::string>& names);
  void showFinishing(const std::string& writing);
  // "Quit Now" found the photo in hand being renamed into place: waits for its writer.
  void showLanding();
  void showTold(InHand inHand, const std::vector<std::string>& names);
  // Photos lost since the answer: the answer's, those given up as they came or still being
  // read, and the photo in hand when refused or given up.
  size_t lostNow() const;
  // The end once nothing is left to finish: at once when the window said what is lost,
  // else after it says so.
  void settle(InHand inHand, const std::vector<std::string>& names = {});
  // The sentence on photos given up for room, or empty.
  QString roomText();
  void quitNowClicked();
  void otherClicked();
  void end();
  // After a change of text: the window takes its new size, centred where it was.
  void refit();
  // While the question is up, its buttons stay where the user aims: what is above them keeps
  // the room it took, and "Quit Now" the width of its widest wording.
  void holdRoom(QLabel* label, int height);
  void releaseRoom();

  QuitProgressHooks hooks_;
  QTimer poll_;
  QLabel* message_ = nullptr;
  QLabel* detail_ = nullptr;
  QPushButton* quitNow_ = nullptr;
  QPushButton* keepSaving_ = nullptr;
  size_t shown_ = 0;
  size_t lost_ = 0;
  bool answered_ = false;
  size_t givenUpByAnswer_ = 0;
  size_t inHandLost_ = 0;
  size_t stated_ = 0;          // photos lost as the window states it now, or as an offer taken did
  size_t inAllOffer_ = 0;      // what "Quit Now" while finishing says is lost in all
  bool offerTaken_ = false;    // "Quit Now" was pressed on that offer
  bool landing_ = false;       // "Quit Now" found it in its rename: the last word says what came of it
  std::string lastWriting_;    // the photo the offer names
  size_t roomShown_ = 0;       // photos given up for room that the text shows
  size_t roomAnswered_ = 0;    // ... when the question or the listing was answered
  std::optional<size_t> askedAbout_;  // the number an answer not taken had stated: it grew
  bool roomHeld_ = false;     // the question's room is kept (see holdRoom)
  bool centred_ = false;
  QSize centredSize_;  // the size of its frame when it was last centred
  State state_ = State::Saving;
};

// The books of the photos received, kept over seeded random runs of the application in a
// child process that ends as the application does: photos arriving whole and in chunks, the
// save folder taken away, brought back and slow (its writes held), Try Again, Give Up, a
// bound small enough to run out of room, and a quit from the camera window, let finish or
// answered "Quit and Lose Them" at a random point. Once the child has ended, every photo
// received is in the save folder with its own bytes or in exactly one number told to the
// user (a note of photos given up, the refused-photos alert's, the quit window's last word
// on what it gave up, or its own on those given up for room), and no temporary is left.
// Each answer of the quit's is kept too: the last one taken stated no fewer photos than the
// quit then gave up, and a press on its question is taken unless more would be lost than
// it stated (then the window says that more came). A path of the seeds lets held writes go
// between the window's last look at its count and the press, so that photos are saved
// while the answer comes.
// The held photos are kept too, on the save worker's thread as it posts and as the run
// waits: a refusal is told only once its photo is held, and a held photo is given up for
// room (the oldest first) only while the held photos' own bytes pass the bound; bytes
// queued behind them never count. A path of the seeds holds a photo refused at its rename
// beside one held before, with a backlog queued behind them that passes the bound with them.
//
// Some seeds run on a save folder that stops answering, in a photo's write or in its rename,
// until a random turn of the quit or its end (HungRun); the folder cannot be taken away
// there, and the run never looks into it once it may hang.
//
// CI runs a fixed set of seeds; KV_BOOKS_SEEDS=first-last runs others.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_fixture.h"
#include "app_support.h"
#include "quit_window_support.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "ptp/base/local_name.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_testing.h"
#include "share/share_comms.h"
#include "support/alert_support.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"

using namespace std::chrono_literals;

namespace save_books_test {

using apptest::kCameraWindow;
using apptest::kConnectWindow;
using apptest::quitMessage;
using apptest::quitWindow;
using apptest::visibleWindow;

constexpr const char* kSeedVariable = "KV_BOOKS_SEED";
constexpr const char* kDirVariable = "KV_BOOKS_DIR";

// A photo's bytes: a small JPEG, then padding of its own after its end.
devsim::Bytes photoBytes(uint32_t id, size_t size) {
  devsim::Bytes jpeg = apptest::jpegBytes(QColor::fromHsv(int(id * 37 % 360), 200, 220));
  const size_t picture = jpeg.size();
  jpeg.resize(std::max(size, picture + 8));
  for (size_t i = picture; i < jpeg.size(); ++i) jpeg[i] = uint8_t((id * 131 + i) % 251);
  return jpeg;
}

// The numbers a text tells the user of photos lost, by the words it uses for them.
struct Told {
  size_t room = 0, givenUp = 0, quit = 0, quitRoom = 0;
  size_t total() const { return room + givenUp + quit + quitRoom; }
};
int numberBefore(const QString& text, const QString& words) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) photos? ") + words).match(text);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}
void countAlert(const QString& text, Told& told) {
  if (std::getenv("KV_BOOKS_TRACE") && text.contains(QStringLiteral("photo")))
    std::fprintf(stderr, "books: read \"%s\"\n", qPrintable(text));
  told.room += size_t(numberBefore(text, QStringLiteral("refused earlier (was|were) given up")));
  told.givenUp += size_t(numberBefore(text, QStringLiteral("(was|were) not saved\\.")));
}
QString textOf(QWidget* window) {
  QString all;
  for (QLabel* l : window->findChildren<QLabel*>()) all += l->text() + QLatin1Char('\n');
  return all;
}

// Reads every alert as it goes (its last words are what the user read) and those still up
// at the end.
class AlertBooks : public QObject {
 public:
  explicit AlertBooks(Told& told) : told_(told) { qApp->installEventFilter(this); }
  ~AlertBooks() override { qApp->removeEventFilter(this); }
  void countStillUp() {
    for (QWidget* a : kvtest::visibleAlerts()) countAlert(textOf(a), told_);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isWindow() && w->objectName() != QStringLiteral("QuitProgressWindow")) countAlert(textOf(w), told_);
    }
    return false;
  }

 private:
  Told& told_;
};

int connected(AppDelegate& delegate) {
  delegate.applicationDidFinishLaunching();
  if (!kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; })) return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 4;
  return 0;
}

// The books of the held photos. Once a write the books held at its rename is let go with
// its folder gone, the rename is refused: the held photos are taken as they stand then, on
// the save worker, and the photo in hand is the one refused. From then on only the worker
// moves the held photos (it refuses, holds, gives up for room; with the folder gone it
// saves none, so it tries none again) until the run acts (it counts its actions, odd while
// one runs): each look, the worker's as it posts or the run's as it waits, finds the ones
// held at the last look less the oldest given up for room since, then those refused since,
// and each given up went while the held photos' own bytes, it among them, passed the bound.
// What the worker posts after a refusal is its telling (it posts nothing else): the photo
// is held by then. The quit's answers move the held photos too: the books stop at the quit.
class HeldBooks {
 public:
  static HeldBooks& the() {
    static HeldBooks* books = new HeldBooks;  // leaked: the worker may post while the process exits
    return *books;
  }

  void setUp(const std::string& saveFolder, size_t bound) {
    std::lock_guard lock(mutex_);
    folder_ = saveFolder;
    bound_ = bound;
  }
  void sent(const std::string& name, size_t bytes) {
    std::lock_guard lock(mutex_);
    sizes_[name] = bytes;
  }
  // Around an action of the run's that may move the held photos (the folder, an answer).
  template <typename F>
  void acting(F&& f) {
    ++actions_;
    f();
    ++actions_;
  }
  void stop() { stopped_ = true; }

  // Save worker: a write of the books' held at its rename and let go.
  void atTheRename() {
    std::lock_guard lock(mutex_);
    const unsigned actions = actions_;
    std::error_code ec;
    tRefused.clear();
    if (stopped_ || actions % 2 || std::filesystem::exists(folder_, ec)) {
      last_.reset();  // it lands, and a save done tries the held ones again
      return;
    }
    if (last_ && last_->actions == actions) look(actions);
    if (!last_ || last_->actions != actions) last_ = Look{actions, cacheRefusedSaves(), cacheRefusedSavesLost()};
    tWorker = true;
    tRefused = cacheSaveInHand();
    tRefusedAt = actions;
  }

  // Any thread, as it posts to the GUI thread: the worker's telling.
  void posted() {
    if (tRefused.empty() && !tWorker) return;
    std::lock_guard lock(mutex_);
    const unsigned actions = actions_;
    const std::vector<std::string> held = look(actions);
    // The refusal told: its photo is held (the newest is never given up for room), unless
    // the run moved the held photos since.
    if (!tRefused.empty() && !stopped_ && actions == tRefusedAt) {
      ++refusalsTold_;
      if (std::find(held.begin(), held.end(), tRefused) == held.end())
        fault("the refusal of " + tRefused + " told while it was not held (held " + list(held) + ")");
    }
    tRefused.clear();
  }

  // The run's look as it waits (GUI thread).
  void waiting() {
    std::lock_guard lock(mutex_);
    look(actions_);
  }

  size_t refusalsTold() {
    std::lock_guard lock(mutex_);
    return refusalsTold_;
  }
  size_t givenUpChecked() {
    std::lock_guard lock(mutex_);
    return givenUpChecked_;
  }
  std::vector<std::string> faults() {
    std::lock_guard lock(mutex_);
    return faults_;
  }

 private:
  struct Look {
    unsigned actions = 0;
    std::vector<std::string> held;  // oldest first
    size_t lost = 0;                // given up for room, as the cache counts them
  };

  // The held photos now, against the last look (lock held; `actions` read before).
  std::vector<std::string> look(unsigned actions) {
    const size_t lostBefore = cacheRefusedSavesLost();
    std::vector<std::string> held = cacheRefusedSaves();
    const size_t lost = cacheRefusedSavesLost();
    if (!last_ || stopped_ || actions != last_->actions || actions_ != actions) {
      last_.reset();
      return held;
    }
    if (lost != lostBefore) return held;  // one went while the held ones were read: the next look
    const std::vector<std::string>& before = last_->held;
    const size_t k = lost - last_->lost;  // given up for room since, oldest first
    if (k <= before.size()) {
      const bool kept = held.size() >= before.size() - k && std::equal(before.begin() + long(k), before.end(), held.begin());
      const std::vector<std::string> since(held.begin() + long(std::min(held.size(), before.size() - k)), held.end());
      if (!kept || std::any_of(since.begin(), since.end(), [&](const std::string& n) {
            return std::find(before.begin(), before.end(), n) != before.end();
          })) {
        fault("held " + list(before) + ", " + std::to_string(k) + " given up for room, then held " + list(held));
      } else {
        // The bytes it went with: the ones held from it on, and at most those refused since.
        size_t sinceBytes = 0;
        for (const std::string& n : since) sinceBytes += bytesOf(n);
        for (size_t i = 0; i < k; ++i) {
          size_t bytes = sinceBytes;
          for (size_t j = i; j < before.size(); ++j) bytes += bytesOf(before[j]);
          ++givenUpChecked_;
          if (bytes <= bound_)
            fault(before[i] + " given up for room with the held photos at " + std::to_string(bytes) + " bytes, the bound " +
                  std::to_string(bound_) + " (held " + list(before) + ", then " + list(held) + ")");
        }
      }
    }  // else some refused since went too, unseen: from here on, this look is the last
    last_ = Look{actions, held, lost};
    return held;
  }

  size_t bytesOf(const std::string& name) const {
    const auto found = sizes_.find(name);
    return found == sizes_.end() ? 0 : found->second;
  }
  static std::string list(const std::vector<std::string>& names) {
    std::string all = "[";
    for (const std::string& n : names) all += (all.size() > 1 ? " " : "") + n;
    return all + "]";
  }
  void fault(const std::string& text) {
    if (faults_.size() < 8) faults_.push_back(text);
  }

  // The save worker's own: the photo refused at the rename until its telling.
  static thread_local std::string tRefused;
  static thread_local unsigned tRefusedAt;
  static thread_local bool tWorker;

  std::mutex mutex_;
  std::string folder_;
  size_t bound_ = 0;
  std::map<std::string, size_t> sizes_;
  std::atomic<unsigned> actions_{0};
  std::atomic<bool> stopped_{false};
  std::optional<Look> last_;  // none: the books have no look they can go on from
  size_t refusalsTold_ = 0, givenUpChecked_ = 0;
  std::vector<std::string> faults_;
};
thread_local std::string HeldBooks::tRefused;
thread_local unsigned HeldBooks::tRefusedAt = 0;
thread_local bool HeldBooks::tWorker = false;

// Writes into the save folder held just before their rename until let go, as a slow folder
// holds the sync (as kvtest::HeldFolder holds them; bounded alike); once let go, the books
// look at them.
class HeldWrites {
 public:
  HeldWrites(const std::string& folder, std::chrono::seconds bound) : state_(std::make_shared<State>()) {
    cacheSetBeforeRenameHook([state = state_, prefix = folder + "/", bound](const std::string& temp) {
      if (temp.rfind(prefix, 0) != 0) return true;
      {
        std::unique_lock lock(state->mutex);
        ++state->held;
        state->changed.notify_all();
        state->changed.wait_for(lock, bound, [&] { return state->released; });
        --state->held;
      }
      HeldBooks::the().atTheRename();
      return true;
    });
  }
  ~HeldWrites() {
    {
      std::lock_guard lock(state_->mutex);
      state_->released = true;
      state_->changed.notify_all();
    }
    cacheSetBeforeRenameHook(nullptr);
  }
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

  bool held() {
    std::lock_guard lock(state_->mutex);
    return state_->held > 0;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_;  // outlives this: a writer may still be leaving the hook
};

// A seed's save folder that stops answering (in a photo's write or its rename, as the test
// serving it was told) from the quit on, once every photo is shown (the window's own looks
// at a shown photo's file are not the quit's): let go at a random turn of the quit, or at
// its end (a slow folder gets there). While the quit window still offers "Quit
// Now" on the photo in hand after it was pressed, it is pressed again at a random turn.
class HungRun {
 public:
  bool on() const { return !kvtest::HungFolder::Remote::folder().empty(); }
  void pick(std::mt19937& rng) {
    againAt_ = int(rng() % 60);
    // Let go after the second press's turn: a window that still offers the photo in hand
    // while the folder hangs is pressed again before the folder answers.
    releaseAt_ = againAt_ + 1 + int(rng() % 120);
  }
  void turn(int t) {
    if (t >= releaseAt_) release();
  }
  bool pressAgain(int t) const { return on() && t >= againAt_; }
  void release() {
    if (on()) kvtest::HungFolder::Remote::release();
  }
  void arm() {
    if (on()) kvtest::HungFolder::Remote::arm();
  }

 private:
  int releaseAt_ = 0, againAt_ = 0;
};

// One seeded run, as the user and the device would: what it sent and what it told.
class Run {
 public:
  Run(devsim::Simulator& sim, const std::string& dir, uint32_t seed, size_t bound, const std::string& save)
      : sim_(sim), dir_(dir), save_(save), away_(save + "-away"), rng_(seed), bound_(bound),
        paths_(seed * 2246822519u + 3) {}

  int steps() {
    const int n = 6 + int(rng_() % 12);
    for (int i = 0; i < n; ++i) {
      const unsigned step = rng_() % 10;
      trace("step %u (held %zu, pending %zu, folder %s, hold %s)", step, cacheRefusedSaves().size(),
            cacheSavesPending(), present_ ? "here" : "away", held_ ? "on" : "off");
      switch (step) {
        case 0:
        case 1:
        case 2:
          if (!pushWhole()) return 20;
          break;
        case 3:
          if (!pushChunked()) return 21;
          break;
        case 4:
          folder(!present_);
          break;
        case 5:
          if (held_) {
            held_.reset();  // released
          } else {
            held_ = std::make_unique<HeldWrites>(save_, 60s);
          }
          break;
        case 6:
          answerAlert(QStringLiteral("Try Again"));
          break;
        case 7:
          answerAlert(QStringLiteral("Give Up"));
          break;
        default:
          break;
      }
      turns(int(rng_() % 200));
    }
    return receivedAll() ? 0 : 22;
  }

  // Everything sent is received and shown before the quit: what the link never delivered
  // was never the viewer's to save.
  // Writes held long enough let go, as a slow folder gets there: a full save queue holds
  // the decoding behind it.
  bool receivedAll() {
    QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
    for (int turn = 0; strip->model()->rowCount() < int(sent_.size()); ++turn) {
      if (turn == 2000) held_.reset();
      if (turn > 60000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      HeldBooks::the().waiting();
      QThread::usleep(500);
    }
    return true;
  }

  // On some seeds: a photo refused at its rename beside one held before, with a backlog
  // queued behind them that passes the bound with them though the held alone do not, so
  // that nothing is given up for room until all are refused and the held photos' own bytes
  // pass it. In parts of the bound b: the one held before b/4, the one refused at its
  // rename b/8, three behind it 7b/32 each (all four fit the queue).
  int roomBehindHeld() {
    if (paths_() % 2 || hung_.on()) return 0;  // a folder served as one that hangs cannot be taken away
    trace("room behind held, bound %zu", bound_);
    // From nothing held and nothing pending, the writes free.
    held_.reset();
    folder(true);
    if (!waitFor([this] {
          answerAlert(QStringLiteral("Try Again"));
          return cacheRefusedSaves().empty() && cacheSavesPending() == 0;
        }))
      return 24;
    folder(false);
    const std::string first = nextName();
    if (!pushSized(bound_ / 4)) return 23;
    // Held and told: the alert names it.
    if (!waitFor([&] {
          for (QWidget* a : kvtest::visibleAlerts())
            if (textOf(a).contains(QString::fromStdString(first))) return heldNamed();
          return false;
        }))
      return 24;
    folder(true);
    held_ = std::make_unique<HeldWrites>(save_, 60s);
    if (!pushSized(bound_ / 8)) return 23;
    if (!waitFor([this] { return held_->held(); })) return 24;
    for (int behind = 0; behind < 3; ++behind)
      if (!pushSized(bound_ * 7 / 32)) return 23;
    if (!waitFor([] { return cacheSavesWaiting() == 3; })) return 24;
    QCoreApplication::processEvents();  // the alert up to date: the refusal to come is told anew
    const size_t told = HeldBooks::the().refusalsTold();
    folder(false);
    held_.reset();
    if (!waitFor([&] { return HeldBooks::the().refusalsTold() > told && cacheSavesPending() == 0; })) return 25;
    trace("room behind held: held %zu, lost for room %zu, give-ups for room checked %zu", cacheRefusedSaves().size(),
          cacheRefusedSavesLost(), HeldBooks::the().givenUpChecked());
    folder(true);
    return receivedAll() ? 0 : 22;
  }

  // Ctrl+Q from the camera window; the quit window let finish, tried again, or answered
  // "Quit and Lose Them" at a random turn, and then, while it finishes the photo in hand,
  // maybe told to quit at once. Held writes are let go at a random turn too. The quit's
  // number is the last it stated of all it gives up: a question or an offer when answered,
  // a count of those given up as the window shows it, or its last word (which ends on
  // "Quit"); the photos it says were given up for room are counted apart, as it shows them.
  int quit() {
    HeldBooks::the().stop();
    // A backlog on a held folder at the quit, maybe behind photos the folder refused (held
    // once the alert names them); its writes let go between the question's last look at its
    // count and the press, so that photos are saved while the answer comes, or not at all
    // before the answer, so that the question states the held ones beside the backlog.
    const bool backlog = present_ && rng_() % 2 == 0;
    bool releaseAtThePress = false;
    if (backlog) {
      if (hung_.on()) {
        // A backlog alone: the folder cannot be taken away, nor counted in at the press
        // once it may hang.
      } else if (rng_() % 2) {
        held_.reset();  // a write held in hand would keep the refusals behind it
        folder(false);
        for (int refused = 1 + int(rng_() % 2); refused > 0; --refused)
          if (!pushWhole()) return 23;
        for (int turn = 0; turn < 20000 && !heldNamed(); ++turn) {
          QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
          QThread::usleep(500);
        }
        folder(true);
        releaseAtThePress = rng_() % 2;
      } else {
        releaseAtThePress = true;
      }
      if (!held_) held_ = std::make_unique<HeldWrites>(save_, 60s);
      for (int more = 2 + int(rng_() % 3); more > 0; --more)
        if (!pushWhole()) return 23;
      if (!receivedAll()) return 22;
    }
    // On a folder that will hang, the quit comes with a write in hand: held before its
    // rename until a random turn of the quit.
    if (hung_.on() && !held_) held_ = std::make_unique<HeldWrites>(save_, 60s);
    const int loseAt = backlog || rng_() % 2 ? int(rng_() % 60) : -1;
    const int releaseAt = backlog ? -1 : int(rng_() % 80);
    const int restoreAt = rng_() % 3 ? int(rng_() % 80) : -1;
    const int inHandAt = rng_() % 3 ? -1 : int(rng_() % 80);
    if (hung_.on()) hung_.pick(rng_);  // only then: the other seeds keep their draws
    hung_.arm();
    int turn = 0;
    bool losing = false, offerTaken = false;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
      ++turn;
      if (turn == releaseAt || turn > 400) held_.reset();
      hung_.turn(turn);
      if (turn == restoreAt || turn > 400) folder(true);
      QWidget* w = quitWindow();
      if (!w) return;
      QPushButton* quitNow = w->findChild<QPushButton*>(QStringLiteral("quitNowButton"));
      QPushButton* other = w->findChild<QPushButton*>(QStringLiteral("keepSavingButton"));
      QLabel* detail = w->findChild<QLabel*>(QStringLiteral("quitDetail"));
      const QString message = quitMessage();
      const QString shown = message + QLatin1Char('\n') + (detail && detail->isVisible() ? detail->text() : QString());
      told_.quitRoom = std::max(
          told_.quitRoom, size_t(numberBefore(shown, QStringLiteral("refused earlier (was|were) given up"))));
      if (quitNow->text() == QStringLiteral("Quit")) {
        // The last word: all it gave up (the photo in hand refused after the answer among them).
        told_.quit = size_t(numberBefore(message, QStringLiteral("(is|are) lost")));
        if (message.contains(QStringLiteral("could not be saved either"))) refusedAfter_ = 1;
        answered("told");
        look.stop();
        quitNow->click();
        return;
      }
      if (message.contains(QStringLiteral("Finishing")) || message.contains(QStringLiteral("Quitting"))) {
        // After the answer: the count of those given up, as it reads now.
        if (!offerTaken) told_.quit = size_t(numberBefore(message, QStringLiteral("(was|were) given up")));
        // The photo in hand is being finished; quit at once gives it up too, as it says. One
        // whose rename has begun cannot be given up: the press then states only those given up.
        if (inHandAt >= 0 && turn >= inHandAt && !offerTaken && detail && detail->isVisible()) {
          if (detail->text().contains(QStringLiteral("lost in all")))
            told_.quit = size_t(numberBefore(detail->text(), QStringLiteral("lost in all")));
          answered("finishing");
          offerTaken = true;
          stated_ = told_.quit;
          quitNow->click();
        } else if (offerTaken && hung_.pressAgain(turn) && quitNow->isVisible()) {
          quitNow->click();  // the offer still shown: pressed again, as an impatient user does
        }
        return;
      }
      if (message.contains(QStringLiteral("could not be saved"))) {
        // The refused listing: tried again once the folder is back, else the photos are lost.
        if (present_ && !losing && turn < 300 && rng_() % 2) {
          trace("quit: Try Again at turn %d", turn);
          other->click();
          return;
        }
        told_.quit = size_t(numberBefore(message, QString()));
        answered("listing");
        press(quitNow, told_.quit, false);  // nothing is being saved: a save would try the held ones again
        return;
      }
      if (message.contains(QStringLiteral("not saved yet")) || message.contains(QStringLiteral("Quit now?"))) {
        told_.quit = size_t(std::max(0, numberBefore(message, QString())));
        answered("question");
        press(quitNow, told_.quit, releaseAtThePress);  // "Quit and Lose Them"
        return;
      }
      if (loseAt >= 0 && turn >= loseAt) {
        losing = true;
        quitNow->click();  // asks first
      }
    });
    trace("quit: lose at %d, release at %d, restore at %d, in hand at %d (held %zu, pending %zu, folder %s, hold %s)",
          loseAt, releaseAt, restoreAt, inHandAt, cacheRefusedSaves().size(), cacheSavesPending(),
          present_ ? "here" : "away", held_ ? "on" : "off");
    // A slow folder gets there: a write still held when the end begins is let go then, and
    // the end waits for it as for any task (a folder that never answers is another test's).
    Dispatch::whenEnding([this] {
      held_.reset();
      hung_.release();
    });
    look.start();
    QWidget* camera = visibleWindow(kCameraWindow);
    camera->activateWindow();
    (void)QTest::qWaitForWindowActive(camera);
    QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
    const int result = QApplication::exec();
    look.stop();
    trace("quit: ended at turn %d (held %zu, pending %zu, lost for room %zu)%s", turn, cacheRefusedSaves().size(),
          cacheSavesPending(), cacheRefusedSavesLost(),
          !hung_.on() ? "" : kvtest::HungFolder::Remote::hung() ? ", the folder hung" : ", the folder never hung");
    return result;
  }

  // What the parent reads after the end: the photos sent (their bytes in sent/), the
  // numbers told, what the last answer taken stated, and a press not taken.
  bool write(Told told) const {
    std::ofstream books(dir_ + "/books.txt");
    for (const auto& [name, size] : sent_) books << "sent " << name << ' ' << size << '\n';
    books << "told " << told.room << ' ' << told.givenUp << ' ' << told.quit << ' ' << told.quitRoom << '\n';
    if (stated_) books << "stated " << *stated_ << ' ' << refusedAfter_ << '\n';
    if (!notTaken_.empty()) books << "untaken" << notTaken_ << '\n';
    for (const std::string& f : HeldBooks::the().faults()) books << "held " << f << '\n';
    books << "answer " << atAnswer_ << '\n';
    return bool(books);
  }

  Told& told() { return told_; }
  // What stood at the quit's answer, for a seed that fails: the held photos (a question
  // that leaves them out states too few) and a write held in hand (to be finished before
  // the end).
  std::string atTheAnswer() const { return atAnswer_; }

  // With KV_BOOKS_TRACE set, what the run did, for a seed that fails.
  template <typename... A>
  static void trace(const char* format, A... args) {
    if (!std::getenv("KV_BOOKS_TRACE")) return;
    std::fprintf(stderr, "books: ");
    std::fprintf(stderr, format, args...);
    std::fprintf(stderr, "\n");
  }

 private:
  std::string nextName() { return "IMG_" + std::to_string(sent_.size() + 1) + ".JPG"; }

  bool keep(const std::string& name, const devsim::Bytes& bytes) {
    std::filesystem::create_directories(dir_ + "/sent");
    std::ofstream f(dir_ + "/sent/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    sent_.emplace(name, bytes.size());
    HeldBooks::the().sent(name, bytes.size());
    return bool(f);
  }

  bool relay(uint8_t code, uint32_t id, const std::string& name, uint32_t size, uint32_t offset) {
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = 0x3801;
    r.objectCompressedSize = size;
    r.sequenceNumber = offset;
    objectInfoSetFileName(r, name);
    devsim::Bytes record(kObjectInfoBytes);
    std::memcpy(record.data(), &r, kObjectInfoBytes);
    return sim_.sendFrame(15, devsim::makeRelayBody(code, record, kObjectInfoBytes));
  }

  bool pushWhole() { return pushSized(2000 + rng_() % 30000); }

  bool pushSized(size_t size) {
    const uint32_t id = uint32_t(sent_.size() + 1);
    const std::string name = nextName();
    const devsim::Bytes bytes = photoBytes(id, size);
    return keep(name, bytes) && relay(176, id, name, uint32_t(bytes.size()), 0) && sim_.pushPtp(2, 0x1009, bytes);
  }

  // Turns of the event loop until `done` holds (false once the bound has passed).
  template <typename F>
  static bool waitFor(F&& done) {
    for (int turn = 0; turn < 20000; ++turn) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      HeldBooks::the().waiting();
      if (done()) return true;
      QThread::usleep(500);
    }
    return false;
  }

  bool pushChunked() {
    const uint32_t id = uint32_t(sent_.size() + 1);
    const std::string name = nextName();
    const devsim::Bytes bytes = photoBytes(id, 4000 + rng_() % 30000);
    const size_t chunks = 2 + rng_() % 3, each = (bytes.size() + chunks - 1) / chunks;
    if (!keep(name, bytes)) return false;
    for (size_t at = 0; at < bytes.size(); at += each) {
      const size_t end = std::min(bytes.size(), at + each);
      if (!relay(177, id, name, uint32_t(bytes.size()), uint32_t(at)) ||
          !sim_.pushPtp(2, 0x101B, devsim::Bytes(bytes.begin() + long(at), bytes.begin() + long(end))))
        return false;
    }
    return true;
  }

  void folder(bool present) {
    if (present == present_) return;
    std::error_code ec;
    HeldBooks::the().acting([&] {
      if (present)
        std::filesystem::rename(away_, save_, ec);
      else
        std::filesystem::rename(save_, away_, ec);
    });
    if (!ec) present_ = present;
  }

  // Whether the refused-photos alert is up, naming photos held.
  static bool heldNamed() {
    for (QWidget* a : kvtest::visibleAlerts())
      if (textOf(a).contains(QStringLiteral("held until then"))) return true;
    return false;
  }

  // The refused-photos alert answered, when it is up (the words it ends with are counted as
  // it goes).
  void answerAlert(const QString& button) {
    HeldBooks::the().acting([&] {
      for (QWidget* a : kvtest::visibleAlerts())
        if (kvtest::clickButton(a, button)) return;
    });
  }

  // The event loop turned a number of times: what is under way goes on meanwhile.
  static void turns(int n) {
    for (int i = 0; i < n; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      HeldBooks::the().waiting();
    }
  }

  devsim::Simulator& sim_;
  const std::string dir_, save_, away_;
  std::mt19937 rng_;
  const size_t bound_;   // of the save queue, and apart of the held photos
  std::mt19937 paths_;   // which seeds take a path of their own, apart from the run's draws
  std::map<std::string, size_t> sent_;
  bool present_ = true;
  std::unique_ptr<HeldWrites> held_;
  HungRun hung_;
  Told told_;
  std::string atAnswer_ = "none";

  std::optional<size_t> stated_;  // what the last answer taken stated it gives up
  size_t refusedAfter_ = 0;       // the photo in hand refused after it, told in the last word
  std::string notTaken_;          // a press asked again though no more would be lost

  // Photos in the save folder now (a temporary is never one).
  int inFolder() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(save_, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(std::string(kTempMarkerA), 0) != 0 && name.rfind(std::string(kTempMarkerB), 0) != 0) ++n;
    }
    return n;
  }

  // The answer pressed on a question that stated `stated`. On the path that lets held writes
  // go at the press, they go first and the press waits (the window not looking meanwhile)
  // until two photos more are in the folder, or as many as can still come there: the
  // question's number is then no smaller than what the press gives up. A press is taken
  // unless more would be lost than it stated; asked again, the window says that more came.
  void press(QPushButton* quitNow, size_t stated, bool releaseFirst) {
    if (releaseFirst && held_ && present_) {
      const int before = inFolder();
      const size_t toldLost = told_.room + told_.givenUp + told_.quitRoom;
      const int comeable = int(sent_.size()) - before - int(std::min(toldLost, sent_.size()));
      const int want = std::min(2, std::max(0, comeable));
      held_.reset();
      trace("quit: writes let go at the press, %d to land", want);
      for (int i = 0; i < 10000 && inFolder() < before + want; ++i) ::usleep(1000);
    }
    const QString asked = quitMessage();
    quitNow->click();
    // Taken, the window goes on to what comes after the answer, or ends (its text then stays
    // as it was); asked again, it shows another question.
    const QString again = quitMessage();
    if (again == asked || (!again.contains(QStringLiteral("not saved yet")) && !again.contains(QStringLiteral("Quit now?")) &&
                           !(again.contains(QStringLiteral("could not be saved")) && !again.contains(QStringLiteral("either"))))) {
      stated_ = stated;
      // The count it goes on with, read now: with the writes let go meanwhile, the window may
      // end at its next look, before this one comes back.
      if (again.contains(QStringLiteral("Finishing")) || again.contains(QStringLiteral("Quitting")))
        told_.quit = size_t(numberBefore(again, QStringLiteral("(was|were) given up")));
      return;
    }
    const int now = std::max(0, numberBefore(again, QString()));
    if (size_t(now) <= stated || !again.contains(QStringLiteral("more than you were asked about")))
      notTaken_ += " [stated " + std::to_string(stated) + ", then asked \"" + again.toStdString() + "\"]";
    told_.quit = size_t(now);
  }

  void answered(const char* what) {
    trace("quit: %s \"%s\" \"%s\"", what, qPrintable(quitMessage()), qPrintable(apptest::quitDetail()));
    atAnswer_ = std::string(what) + ", held " + std::to_string(cacheRefusedSaves().size()) + ", pending " +
                std::to_string(cacheSavesPending()) + ", writes " + (held_ ? "held" : "free");
    trace("quit: answered the %s", atAnswer_.c_str());
  }
};

KV_EXIT_SCENARIO(KeepTheBooks) {
  const char* seedText = std::getenv(kSeedVariable);
  const char* dirText = std::getenv(kDirVariable);
  if (!seedText || !dirText) return 2;
  const uint32_t seed = uint32_t(std::strtoul(seedText, nullptr, 10));
  const std::string dir = dirText;
  timing().heartbeatPeriod = 50ms;
  std::mt19937 pick(seed * 7919u + 1);
  // Room for a few photos: a burst refused runs out of it.
  const size_t bound = 40000 + pick() % 80000;
  cacheSetSaveQueueBound(bound);
  const std::string hung = kvtest::HungFolder::Remote::folder();
  const QString save = QString::fromStdString(hung.empty() ? dir + "/Saved" : hung);
  HeldBooks::the().setUp(save.toStdString(), bound);
  Dispatch::setAfterQueueHookForTesting([] { HeldBooks::the().posted(); });
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  if (int step = connected(delegate)) return step;
  Run run(sim, dir, seed, bound, save.toStdString());
  AlertBooks alerts(run.told());
  if (int step = run.steps()) return step;
  if (int step = run.roomBehindHeld()) return step;
  const int result = run.quit();
  alerts.countStillUp();
  if (!run.write(run.told())) return 30;
  return result == 0 ? 0 : 31;
}

// The photos in the save folder with their own bytes, and what else is there.
struct Folder {
  std::set<std::string> saved;  // names of the photos sent whose bytes are there
  int temporaries = 0, strangers = 0;
};

std::string bytesOf(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// One seed: the child's run, then its books against the save folder (and the real folder
// behind a folder served as one that hangs). Empty when they agree.
std::string keepTheBooks(uint32_t seed, const std::string& served = {}) {
  char folder[] = "/tmp/kv-books-XXXXXX";
  if (!::mkdtemp(folder)) return "no folder";
  const std::string dir = folder;
  ::setenv(kSeedVariable, std::to_string(seed).c_str(), 1);
  ::setenv(kDirVariable, dir.c_str(), 1);
  const std::optional<int> code = kvtest::runExitScenario("KeepTheBooks", 120s);
  ::unsetenv(kSeedVariable);
  ::unsetenv(kDirVariable);
  std::ostringstream fault;
  if (code != 0) {
    fault << "the run ended with " << (code ? std::to_string(*code) : std::string("a crash or a hang"));
  } else {
    std::map<std::string, std::string> sent;  // bytes -> name
    Told told;
    std::string answer, untaken, heldFaults;
    std::optional<size_t> stated;
    size_t refusedAfter = 0;
    std::ifstream books(dir + "/books.txt");
    std::string word;
    while (books >> word) {
      if (word == "sent") {
        std::string name;
        size_t size;
        books >> name >> size;
        sent.emplace(bytesOf(dir + "/sent/" + name), name);
      } else if (word == "told") {
        books >> told.room >> told.givenUp >> told.quit >> told.quitRoom;
      } else if (word == "stated") {
        size_t n;
        books >> n >> refusedAfter;
        stated = n;
      } else if (word == "held") {
        std::string line;
        std::getline(books, line);
        heldFaults += ";" + line;
      } else if (word == "untaken") {
        std::getline(books, untaken);
      } else if (word == "answer") {
        std::getline(books, answer);
      }
    }
    Folder f;
    std::error_code ec;
    for (const std::string& place : {dir + "/Saved", dir + "/Saved-away", served})
      for (const auto& e : std::filesystem::directory_iterator(place, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(std::string(kTempMarkerA), 0) == 0 || name.rfind(std::string(kTempMarkerB), 0) == 0) {
          ++f.temporaries;
          continue;
        }
        const auto found = sent.find(bytesOf(e.path()));
        if (found == sent.end() || !f.saved.insert(found->second).second) ++f.strangers;
      }
    const size_t missing = sent.size() - f.saved.size();
    if (missing != told.total() || f.temporaries != 0 || f.strangers != 0)
      fault << sent.size() << " sent, " << f.saved.size() << " saved with their own bytes, " << missing
            << " missing; told " << told.total() << " (room " << told.room << ", given up " << told.givenUp
            << ", quit " << told.quit << ", quit window's for room " << told.quitRoom << "); " << f.temporaries << " temporaries, " << f.strangers
            << " files not a photo sent or one saved twice; the quit answered:" << answer;
    // What the quit's answers gave up: the missing ones no other number tells, the photo in
    // hand refused after the answer aside. Never more than the last answer taken stated.
    const size_t toldElsewhere = told.room + told.givenUp + told.quitRoom + refusedAfter;
    const size_t givenUpByAnswers = missing > toldElsewhere ? missing - toldElsewhere : 0;
    if (stated && givenUpByAnswers > *stated)
      fault << (fault.tellp() > 0 ? "; " : "") << "the answer stated " << *stated << " and gave up "
            << givenUpByAnswers << "; the quit answered:" << answer;
    if (!untaken.empty()) fault << (fault.tellp() > 0 ? "; " : "") << "a press not taken:" << untaken;
    if (!heldFaults.empty()) fault << (fault.tellp() > 0 ? "; " : "") << "the held photos' books" << heldFaults;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return fault.str();
}

TEST(SaveBooks, EveryPhotoReceivedIsSavedOrToldLostOverSeededRuns) {
  // 7 and 14 drain a backlog at the press; 6 and 16 answer with refused photos held behind one;
  // 1, 2, 6, 7, 14 and 16 hold a refusal at its rename with a backlog behind it.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 6u, 7u, 14u, 16u}) {
    const std::string fault = keepTheBooks(seed);
    EXPECT_TRUE(fault.empty()) << "seed " << seed << ": " << fault;
  }
}

// The save folder stops answering in a photo's write, or in its rename, and answers again
// at a random turn of the quit or at its end: still every photo saved or told lost, a
// photo whose rename had begun never among those told lost, and no temporary left.
TEST(SaveBooks, EveryPhotoIsSavedOrToldLostWhenTheFolderHoldsARenameOrHangs) {
  // 3, 5 and 19 come to a hang in either kind; the others mostly only in a rename (a write
  // hangs only when one starts after the quit).
  for (const auto at : {kvtest::HungFolder::At::Write, kvtest::HungFolder::At::Rename}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 19u}) {
      kvtest::HungFolder hung(at, std::string(kTempMarkerA), 60s, false);
      if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse)";
      hung.exportToChildren();
      const std::string fault = keepTheBooks(seed, hung.backing());
      EXPECT_TRUE(fault.empty()) << (at == kvtest::HungFolder::At::Write ? "write" : "rename") << " seed " << seed
                                 << ": " << fault;
      EXPECT_FALSE(hung.heldToTheBound()) << "seed " << seed << ": the folder was waited on until the test let it go";
    }
  }
}

// KV_BOOKS_SEEDS=first-last: many more seeds, each told as it fails.
TEST(SaveBooks, MoreSeedsFromTheEnvironment) {
  const char* range = std::getenv("KV_BOOKS_SEEDS");
  if (!range) GTEST_SKIP() << "KV_BOOKS_SEEDS not set";
  unsigned first = 0, last = 0;
  if (std::sscanf(range, "%u-%u", &first, &last) != 2) GTEST_SKIP() << "KV_BOOKS_SEEDS is first-last";
  int failed = 0;
  for (uint32_t seed = first; seed <= last; ++seed) {
    const std::string fault = keepTheBooks(seed);
    if (!fault.empty()) ++failed;
    std::fprintf(stderr, "books: seed %u %s\n", seed, fault.empty() ? "kept" : fault.c_str());
  }
  EXPECT_EQ(failed, 0);
}

}  // namespace save_books_test

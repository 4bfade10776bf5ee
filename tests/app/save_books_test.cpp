// The books of the photos received, kept over seeded random runs of the application in a
// child process that ends as the application does: photos arriving whole and in chunks, the
// save folder taken away, brought back and slow (its writes held), Try Again, Give Up, a
// bound small enough to run out of room, and a quit from the camera window, let finish or
// answered "Quit and Lose Them" at a random point. Once the child has ended, every photo
// received is in the save folder with its own bytes or in exactly one number told to the
// user (a note of photos given up, the refused-photos alert's, the quit window's last word
// on what it gave up, or its own on those given up for room), and no temporary is left.
//
// Some seeds run on a save folder that stops answering, in a photo's write or in its rename,
// until a random turn of the quit or its end (HungRun).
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

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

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
#include "share/share_comms.h"
#include "support/alert_support.h"
#include "support/held_folder.h"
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
  Run(devsim::Simulator& sim, const std::string& dir, uint32_t seed, const std::string& save)
      : sim_(sim), dir_(dir), save_(save), away_(save + "-away"), rng_(seed) {}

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
            held_ = std::make_unique<kvtest::HeldFolder>(save_, 60s);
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
    // On a folder that will hang, the quit comes with a write in hand: held before its
    // rename until a random turn of the quit.
    if (hung_.on() && !held_) held_ = std::make_unique<kvtest::HeldFolder>(save_, 60s);
    // Everything sent is received and shown before the quit: what the link never delivered
    // was never the viewer's to save.
    // Writes held long enough let go, as a slow folder gets there: a full save queue holds
    // the decoding behind it.
    QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
    for (int turn = 0; strip->model()->rowCount() < int(sent_.size()); ++turn) {
      if (turn == 2000) held_.reset();
      if (turn > 60000) return 22;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      QThread::usleep(500);
    }
    return 0;
  }

  // Ctrl+Q from the camera window; the quit window let finish, tried again, or answered
  // "Quit and Lose Them" at a random turn, and then, while it finishes the photo in hand,
  // maybe told to quit at once. Held writes are let go at a random turn too. The quit's
  // number is the last it stated of all it gives up: a question or an offer when answered,
  // a count of those given up as the window shows it, or its last word (which ends on
  // "Quit"); the photos it says were given up for room are counted apart, as it shows them.
  int quit() {
    const int loseAt = rng_() % 2 ? int(rng_() % 60) : -1;
    const int releaseAt = int(rng_() % 80);
    const int restoreAt = rng_() % 3 ? int(rng_() % 80) : -1;
    const int inHandAt = rng_() % 3 ? -1 : int(rng_() % 80);
    hung_.pick(rng_);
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
        // The last word: all it gave up.
        told_.quit = size_t(numberBefore(message, QStringLiteral("(is|are) lost")));
        answered("told");
        look.stop();
        quitNow->click();
        return;
      }
      if (message.contains(QStringLiteral("Finishing")) || message.contains(QStringLiteral("Quitting"))) {
        // After the answer: the count of those given up, as it reads now.
        if (!offerTaken) told_.quit = size_t(numberBefore(message, QStringLiteral("(was|were) given up")));
        // The photo in hand is being finished; quit at once gives it up too, as it says.
        if (inHandAt >= 0 && turn >= inHandAt && !offerTaken && detail && detail->isVisible()) {
          told_.quit = size_t(numberBefore(detail->text(), QStringLiteral("lost in all")));
          answered("finishing");
          offerTaken = true;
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
        quitNow->click();
        return;
      }
      if (message.contains(QStringLiteral("not saved yet")) || message.contains(QStringLiteral("Quit now?"))) {
        told_.quit = size_t(std::max(0, numberBefore(message, QString())));
        answered("question");
        quitNow->click();  // "Quit and Lose Them"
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
    trace("quit: ended at turn %d (held %zu, pending %zu, lost for room %zu)", turn, cacheRefusedSaves().size(),
          cacheSavesPending(), cacheRefusedSavesLost());
    return result;
  }

  // What the parent reads after the end: the photos sent (their bytes in sent/) and the
  // numbers told.
  bool write(Told told) const {
    std::ofstream books(dir_ + "/books.txt");
    for (const auto& [name, size] : sent_) books << "sent " << name << ' ' << size << '\n';
    books << "told " << told.room << ' ' << told.givenUp << ' ' << told.quit << ' ' << told.quitRoom << '\n';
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

  bool pushWhole() {
    const uint32_t id = uint32_t(sent_.size() + 1);
    const std::string name = nextName();
    const devsim::Bytes bytes = photoBytes(id, 2000 + rng_() % 30000);
    return keep(name, bytes) && relay(176, id, name, uint32_t(bytes.size()), 0) && sim_.pushPtp(2, 0x1009, bytes);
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
    if (present)
      std::filesystem::rename(away_, save_, ec);
    else
      std::filesystem::rename(save_, away_, ec);
    if (!ec) present_ = present;
  }

  // The refused-photos alert answered, when it is up (the words it ends with are counted as
  // it goes).
  void answerAlert(const QString& button) {
    for (QWidget* a : kvtest::visibleAlerts())
      if (kvtest::clickButton(a, button)) return;
  }

  // The event loop turned a number of times: what is under way goes on meanwhile.
  static void turns(int n) {
    for (int i = 0; i < n; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  devsim::Simulator& sim_;
  const std::string dir_, save_, away_;
  std::mt19937 rng_;
  std::map<std::string, size_t> sent_;
  bool present_ = true;
  std::unique_ptr<kvtest::HeldFolder> held_;
  HungRun hung_;
  Told told_;
  std::string atAnswer_ = "none";

  void answered(const char* what) {
    trace("quit: %s \"%s\"", what, qPrintable(quitMessage()));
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
  cacheSetSaveQueueBound(40000 + pick() % 80000);
  const std::string hung = kvtest::HungFolder::Remote::folder();
  const QString save = QString::fromStdString(hung.empty() ? dir + "/Saved" : hung);
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  if (int step = connected(delegate)) return step;
  Run run(sim, dir, seed, save.toStdString());
  AlertBooks alerts(run.told());
  if (int step = run.steps()) return step;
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
    std::string answer;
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
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return fault.str();
}

TEST(SaveBooks, EveryPhotoReceivedIsSavedOrToldLostOverSeededRuns) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    const std::string fault = keepTheBooks(seed);
    EXPECT_TRUE(fault.empty()) << "seed " << seed << ": " << fault;
  }
}

// The save folder stops answering in a photo's write, or in its rename, and answers again
// at a random turn of the quit or at its end: still every photo saved or told lost, a
// photo whose rename had begun never among those told lost, and no temporary left.
TEST(SaveBooks, EveryPhotoIsSavedOrToldLostWhenTheFolderHoldsARenameOrHangs) {
  for (const auto at : {kvtest::HungFolder::At::Write, kvtest::HungFolder::At::Rename}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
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

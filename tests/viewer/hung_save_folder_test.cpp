// A save folder that stops answering (a network share out of reach), through the real
// window against the simulator: the shots the device sends reach the strip and the pane,
// a click on a photo the cache knows is not saved asks the device at once, a click on a
// photo saved there waits in its own command only, and the window's thread answers
// throughout. Once the folder answers, every photo received is saved with its own bytes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/command_runner.h"
#include "photo_identity_fixture.h"
#include "platform/worker_threads.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "ptp/base/local_name.h"
#include "ptp/base/ptp_codes.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "viewer/session/session_list.h"
#include "support/hung_folder.h"

namespace hung_save_folder_test {

using namespace photo_identity;
using kvtest::HungFolder;

constexpr uint64_t kSeed = 59;
constexpr int64_t kCapture = 1766500000;

// Posts to the GUI thread over and over from a thread of its own and keeps the longest
// time one post waited to run.
class GuiPings {
 public:
  GuiPings() : thread_([this] { run(); }) {}
  ~GuiPings() { stop(); }
  // Ends the pings; the longest wait seen.
  std::chrono::milliseconds stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::chrono::milliseconds(longest_.load());
  }
  // When the longest wait began, from the first ping.
  int64_t longestAt() const { return longestAt_; }

 private:
  void run() {
    while (!stop_) {
      auto ran = std::make_shared<std::atomic<bool>>(false);
      const auto sent = std::chrono::steady_clock::now();
      Dispatch::main([ran] { *ran = true; });
      while (!*ran && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!*ran) return;  // stopped: the test's own wait, not the window's
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      if (waited.count() > longest_) {
        longest_ = waited.count();
        longestAt_ = std::chrono::duration_cast<std::chrono::milliseconds>(sent - began_).count();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> longest_{0}, longestAt_{0};
  const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  std::thread thread_;
};

class HungSaveFolder : public PhotoIdentity {
 protected:
  // The save folder becomes one that stops answering at its first `at` of a cache
  // temporary (once armed); false when this machine cannot mount one.
  bool hangSaveFolder(HungFolder::At at, bool armed) {
    hung = std::make_unique<HungFolder>(at, std::string(kTempMarkerA), std::chrono::seconds(120), armed);
    if (!hung->available()) return false;
    save = QString::fromStdString(hung->path());
    UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    EXPECT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
    cacheSetDownloadDir(download.constData());
    return true;
  }
  void TearDown() override {
    if (hung) hung->release();
    EXPECT_TRUE(cacheWaitForSaves(120s));
    PhotoIdentity::TearDown();
    hung.reset();
  }

  // Shots of the stream that are JPEGs (a raw's click shows its preview, and saves it).
  static std::vector<devsim::DemoShot> jpegShots(size_t n) {
    std::vector<devsim::DemoShot> out;
    for (uint32_t i = 0; out.size() < n; ++i) {
      devsim::DemoShot s = devsim::makeDemoShot(kSeed, i, kCapture + i);
      if (!s.isRaw()) out.push_back(std::move(s));
    }
    return out;
  }

  bool savedThere(const devsim::DemoShot& s) const {
    return QFile::exists(save + "/" + QString::fromStdString(s.fileName));
  }

  // The window, drawn once: what its first paint loads (fonts, icons) is not the folder's.
  void settle() {
    ASSERT_TRUE(kvtest::waitUntil([&] { return idle(); }, 60s));
    window->window()->grab();
  }

  // Until the folder stops answering, the window's events handled meanwhile (the pings
  // measure the window, not this wait).
  bool waitHung() { return kvtest::waitUntil([&] { return hung->hung(); }, 60s); }

  // Whether the folder still holds its calls: nothing has let it go.
  bool stillHung() const { return hung->hung() && hung->held() > 0; }

  // Once the folder answers: every photo received whole is saved under its own name with
  // its own bytes, and nothing else was counted lost.
  void expectSaved(const std::vector<devsim::DemoShot>& whole) {
    hung->release();
    ASSERT_TRUE(cacheWaitForSaves(120s));
    const auto saved = contentsOf(QString::fromStdString(hung->backing()));
    for (const devsim::DemoShot& s : whole) {
      const auto it = saved.find(QString::fromStdString(s.fileName));
      EXPECT_TRUE(it != saved.end() && it->second == bytesOf(s.file)) << s.fileName << " not saved whole";
    }
    EXPECT_EQ(saved.size(), whole.size());
    EXPECT_TRUE(cacheRefusedSaves().empty());
    EXPECT_EQ(cacheRefusedSavesLost(), 0u);
    EXPECT_FALSE(hung->heldToTheBound()) << "something waited on the folder until its bound";
  }

  // Every shot reaches the strip, and the last one the pane, while the folder holds its
  // calls; whether they all arrived.
  bool expectArrived(const std::vector<devsim::DemoShot>& shots) {
    auto showsLast = [&] {
      const auto info = pane()->currentObjectInfo();
      return info && info->fileName().toStdString() == shots.back().fileName;
    };
    const bool arrived = kvtest::waitUntil(
        [&] { return strip()->count() == int(shots.size()) && idle() && showsLast(); }, 60s);
    EXPECT_TRUE(arrived) << strip()->count() << " of " << shots.size() << " shots in the strip; idle " << idle()
                         << ", list idle " << window->sessionList()->isIdle() << ", thumbnails being made "
                         << strip()->downloadsPending() << ", last photo shown " << showsLast();
    EXPECT_TRUE(stillHung()) << "the folder answered before the shots arrived";
    return arrived;
  }

  QString fileNameField() { return pane()->view()->findChild<QLabel*>("oFileNameTextField")->text(); }

  // With the folder hung: a click on `listed` (the device holds it) is the device's photo at
  // once; a click on `saved` waits on the folder in its own command, and one on `other`
  // meanwhile is taken and shown. Once the folder answers, the saved photo comes.
  void clickWhileHung(bool earlier, const devsim::DemoShot& listed, const devsim::DemoShot& saved,
                      const devsim::DemoShot& other, GuiPings& pings) {
    EXPECT_TRUE(click(rowOf(listed, earlier), [] { return false; }) == bytesOf(listed.file)) << "not shown while hung";
    EXPECT_TRUE(stillHung());
    QByteArray shown;
    QObject watcher;
    observeImageData(&watcher, [&](const ImageDataEvent& e) {
      if (Dispatch::isMainThread() && e.image) shown = e.image->getImageData();
    });
    strip()->itemClicked(rowOf(saved, earlier));
    EXPECT_TRUE(click(rowOf(other, earlier), [] { return false; }) == bytesOf(other.file)) << "not taken meanwhile";
    EXPECT_TRUE(stillHung());
    const auto longest = pings.stop();
    EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";
    hung->release();
    EXPECT_TRUE(kvtest::waitUntil([&] { return shown == bytesOf(saved.file); }, 60s)) << "the saved photo never came";
    NotificationCenter::defaultCenter().removeObserver(&watcher);
  }

  // An earlier session of three photos whose records the next launch's prune let go for
  // two, `kept` (its saved file still there) and `removed` (its saved file removed since);
  // `listed`, a thumbnail, the cache still holds. Then the next launch's load of the cache.
  void letGoSession(const devsim::DemoShot& kept, const devsim::DemoShot& removed, const devsim::DemoShot& listed) {
    connect(2);
    pushShot(kept, true);
    pushShot(removed, true);
    pushShot(listed, false);
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return strip()->count() == 3 && idle() && cacheSavesPending() == 0 && savedThere(kept) && savedThere(removed);
    }, 60s));
    endSession();
    SessionList::waitForFileWrites();
    ASSERT_TRUE(QFile::remove(save + "/" + QString::fromStdString(removed.fileName)));
    // The two photos' cache files untouched for more than three days: the next launch's prune
    // lets their records go.
    QDir cacheFolder(Utilities::cacheFolderPath());
    for (const devsim::DemoShot* s : {&kept, &removed})
      for (const QString& file : cacheFolder.entryList({QString::fromStdString(s->fileName) + ".*"}, QDir::Files)) {
        QFile f(cacheFolder.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << file.toStdString();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-4), QFileDevice::FileModificationTime));
      }
    cacheLoad(nullptr, nullptr);
    Utilities::checkCacheSize();
    const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
    ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
  }

  // A session of three photos with the folder answering: one saved whole, two listed as
  // thumbnails (the device holds them).
  void oneSavedTwoListed(const devsim::DemoShot& saved, const devsim::DemoShot& listed, const devsim::DemoShot& other) {
    connect(2);
    pushShot(saved, true);
    pushShot(listed, false);
    pushShot(other, false);
    ASSERT_TRUE(kvtest::waitUntil(
        [&] { return strip()->count() == 3 && idle() && cacheSavesPending() == 0 && savedThere(saved); }, 60s));
  }

  // "Load Session" answered as the folder stops answering: the load looks in it.
  void loadWithTheFolderHung() {
    const int questionsBefore = questions;
    whileAsked = [&] { hung->arm(); };
    connect(2);
    ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1; }, 60s));
    ASSERT_TRUE(waitHung()) << "the load never looked in the save folder";
  }

  // The user clicks the row's cell, as the window system delivers a mouse press: what
  // covers the window takes it.
  void clickCell(int row) {
    QListView* view = strip()->collectionView();
    const QModelIndex cell = strip()->index(row, 0);
    view->scrollTo(cell);
    const QPoint at = view->viewport()->mapTo(window->window(), view->visualRect(cell).center());
    QTest::mouseClick(window->window()->windowHandle(), Qt::LeftButton, {}, at);
  }

  // Whether no wait HUD covers the window (one that fades out still takes a press).
  bool noHudShown() {
    const QList<MBProgressHUD*> all = MBProgressHUD::allHUDsForView(window->window());
    return std::all_of(all.begin(), all.end(), [](MBProgressHUD* h) { return h->isHidden(); });
  }

  // GetObject requests for the handle the simulator has received.
  size_t askedFor(uint32_t handle) {
    size_t n = 0;
    for (const auto& c : sim->ptpCommands()) n += c.code == PTP_OC_GetObject && !c.params.empty() && c.params[0] == handle;
    return n;
  }

  // A click on the row of `shot` (the device holds it, the folder does not) is taken while
  // the folder hangs: the device is asked for it and it is shown.
  void clickTakenWhileHung(const devsim::DemoShot& shot, bool earlier) {
    const size_t asked = askedFor(shot.handle);
    QByteArray shown;
    QObject watcher;
    observeImageData(&watcher, [&](const ImageDataEvent& e) {
      if (Dispatch::isMainThread() && e.image) shown = e.image->getImageData();
    });
    clickCell(rowOf(shot, earlier));
    EXPECT_TRUE(kvtest::waitUntil([&] { return askedFor(shot.handle) > asked; }, 60s))
        << shot.fileName << ": the click never reached the device";
    EXPECT_TRUE(kvtest::waitUntil([&] { return shown == bytesOf(shot.file); }, 60s))
        << shot.fileName << ": the click's photo was not shown";
    EXPECT_TRUE(stillHung()) << "the folder answered before the click was taken";
    NotificationCenter::defaultCenter().removeObserver(&watcher);
  }

  std::unique_ptr<HungFolder> hung;
};

constexpr const char* kNoFuse = "no FUSE here (needs root and /dev/fuse): the save folder cannot be made to hang";

class HungSaveFolderAt : public HungSaveFolder, public ::testing::WithParamInterface<HungFolder::At> {};

// The first photo's save hangs in its write (or its rename); thumbnails and two more whole
// photos follow. All of them reach the strip, the last photo the pane (its name from the
// cache's tables), while the folder holds its calls.
TEST_P(HungSaveFolderAt, ShotsKeepArrivingWhileTheSaveFolderHangs) {
  if (!hangSaveFolder(GetParam(), true)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(6);
  connect(2);
  settle();
  GuiPings pings;
  pushShot(shots[0], true);
  ASSERT_TRUE(waitHung()) << "the first save never reached the folder";
  for (size_t i = 1; i < shots.size(); ++i) pushShot(shots[i], i == 3 || i == 5);
  if (expectArrived(shots)) {
    EXPECT_EQ(fileNameField(), QString::fromStdString(shots[5].fileName));
  }
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";
  expectSaved({shots[0], shots[3], shots[5]});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(AtA, HungSaveFolderAt, ::testing::Values(HungFolder::At::Write, HungFolder::At::Rename),
                         [](const ::testing::TestParamInfo<HungFolder::At>& p) {
                           return p.param == HungFolder::At::Write ? std::string("Write") : std::string("Rename");
                         });

// A share out of reach answers no call at all: once the first photo is saved, the folder
// stops answering before the second arrives, whose save hangs in its look for a free name.
// The next shots, thumbnails and whole photos, still reach the strip and the pane.
TEST_F(HungSaveFolder, ShotsKeepArrivingWhileTheSaveFolderAnswersNothing) {
  if (!hangSaveFolder(HungFolder::At::Any, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(6);
  connect(2);
  pushShot(shots[0], true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle() && cacheSavesPending() == 0 && savedThere(shots[0]); }, 60s));

  hung->arm();
  settle();
  GuiPings pings;
  pushShot(shots[1], true);
  ASSERT_TRUE(waitHung()) << "the second save never reached the folder";
  for (size_t i = 2; i < shots.size(); ++i) pushShot(shots[i], i == 3 || i == 5);
  expectArrived(shots);
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";
  expectSaved({shots[0], shots[1], shots[3], shots[5]});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// A record an earlier build kept, which says nothing of the photo's saved file: the device
// sends that photo again while the folder hangs in its save. The pane shows it with the
// record's name, and the window's thread never looks in the folder for the saved one.
TEST_F(HungSaveFolder, APhotoAnEarlierBuildRecordedIsShownWithoutALookInTheFolder) {
  if (!hangSaveFolder(HungFolder::At::Write, true)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(2);
  const devsim::DemoShot &first = shots[0], &shot = shots[1];
  ASSERT_EQ(cacheStoreRecord(shot.record()), 1);
  const QString cache = Utilities::cacheFolderPath();
  QFile::remove(cache + "/" + QString::fromStdString(shot.fileName) + ".saved");  // the identity, if one was written
  ASSERT_EQ(cacheLoad(cache.toUtf8().constData(), save.toUtf8().constData()), 1);
  connect(2);
  settle();
  GuiPings pings;
  // The folder hangs in the first photo's write; this one's save waits behind it.
  pushShot(first, true);
  ASSERT_TRUE(waitHung());
  pushShot(shot, true);
  const bool shown = kvtest::waitUntil(
      [&] {
        const auto info = pane()->currentObjectInfo();
        return info && info->fileName().toStdString() == shot.fileName && strip()->count() == 2 && idle();
      },
      60s);
  EXPECT_TRUE(shown) << "the photo never reached the pane and the strip";
  EXPECT_TRUE(stillHung());
  EXPECT_EQ(fileNameField(), QString::fromStdString(shot.fileName));
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";
  expectSaved({first, shot});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// One photo saved before the folder stops answering, one whose save hangs in its write, two
// listed as thumbnails. A click on a listed one is the device's photo at once; a click on
// the saved one waits for the folder in its own command, and a click on the other listed
// one meanwhile is taken and shown.
TEST_F(HungSaveFolder, AClickWaitsOnTheFolderOnlyForAPhotoSavedThere) {
  if (!hangSaveFolder(HungFolder::At::Write, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(4);
  const devsim::DemoShot &saved = shots[0], &inWrite = shots[1], &listed = shots[2], &other = shots[3];
  connect(2);
  pushShot(saved, true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle() && cacheSavesPending() == 0 && savedThere(saved); }, 60s));

  hung->arm();
  settle();
  GuiPings pings;
  pushShot(inWrite, true);
  ASSERT_TRUE(waitHung());
  pushShot(listed, false);
  pushShot(other, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 4 && idle(); }, 60s))
      << strip()->count() << " of 4 shots in the strip";

  clickWhileHung(false, listed, saved, other, pings);
  expectSaved({saved, inWrite, listed, other});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// The user clicks a photo saved before the folder stopped answering, with real mouse
// presses: its read waits on the folder, and a moment later (the run's wait HUD would show)
// the pane says so under the photo's name and the strip takes clicks again. Another photo
// clicked then (the device holds it) is asked of the device and shown; the waiting one is
// shown once the folder answers only if it is still the one selected.
enum class Then { AnotherPhotoClicked, SamePhotoClickedAgain, NothingElseClicked };

class HungSaveFolderClick : public HungSaveFolder, public ::testing::WithParamInterface<Then> {};

TEST_P(HungSaveFolderClick, AClickOnAPhotoSavedThereHoldsTheWindowAMomentAtMostAndTheLastClickWins) {
  const Then then = GetParam();
  const bool clickedMeanwhile = then == Then::AnotherPhotoClicked;
  if (!hangSaveFolder(HungFolder::At::Any, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(3);
  const devsim::DemoShot &saved = shots[0], &listed = shots[1], &other = shots[2];
  oneSavedTwoListed(saved, listed, other);
  if (HasFatalFailure()) return;
  // Another photo in the pane before the click.
  ASSERT_TRUE(click(rowOf(other, false), [] { return false; }) == bytesOf(other.file));
  ASSERT_TRUE(cacheWaitForSaves(60s));

  hung->arm();
  settle();
  GuiPings pings;
  std::vector<QByteArray> shown;
  QObject watcher;
  observeImageData(&watcher, [&](const ImageDataEvent& e) {
    if (Dispatch::isMainThread() && e.image) shown.push_back(e.image->getImageData());
  });
  ASSERT_TRUE(kvtest::waitUntil([&] { return noHudShown(); }, 60s)) << "the window's message HUD stayed";
  clickCell(rowOf(saved, false));
  ASSERT_TRUE(waitHung()) << "the click never read the saved photo";

  const QString name = QString::fromStdString(saved.fileName);
  auto told = [&] {
    const QLabel* notice = pane()->saveFolderNotice();
    return notice && notice->isVisible() && notice->text().contains("The save folder has not answered for " + name);
  };
  EXPECT_TRUE(kvtest::waitUntil(told, 10s)) << "the pane never said the save folder has not answered";
  EXPECT_EQ(fileNameField(), name);
  for (MBProgressHUD* hud : MBProgressHUD::allHUDsForView(window->window()))
    EXPECT_TRUE(hud->isHidden()) << "a HUD covers the window: \"" << hud->labelText().toStdString() << '"';
  if (clickedMeanwhile) clickTakenWhileHung(listed, false);
  if (then == Then::SamePhotoClickedAgain) {
    clickCell(rowOf(saved, false));  // a click on the selected photo deselects it
    EXPECT_TRUE(kvtest::waitUntil([&] { return strip()->selectedIndex() == -1; }, 10s)) << "the click was not taken";
  }
  EXPECT_TRUE(stillHung());
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";

  hung->release();
  EXPECT_TRUE(kvtest::waitUntil([] { return WorkerThreads::running() == 0; }, 60s)) << "the first click never ended";
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  NotificationCenter::defaultCenter().removeObserver(&watcher);
  const bool savedShown = std::find(shown.begin(), shown.end(), bytesOf(saved.file)) != shown.end();
  const auto info = pane()->currentObjectInfo();
  const std::string inPane = info ? info->fileName().toStdString() : std::string();
  if (then == Then::NothingElseClicked) {
    EXPECT_TRUE(savedShown) << "the photo still selected was not shown once the folder answered";
    EXPECT_EQ(inPane, saved.fileName);
  } else {
    EXPECT_FALSE(savedShown) << "the photo no longer selected was shown once the folder answered";
    EXPECT_EQ(inPane, clickedMeanwhile ? listed.fileName : std::string());
  }
  EXPECT_EQ(pane()->saveFolderNotice(), nullptr) << "the pane still says the folder has not answered";
  if (clickedMeanwhile) expectSaved({saved, listed, other});
  else expectSaved({saved, other});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Then, HungSaveFolderClick,
                         ::testing::Values(Then::AnotherPhotoClicked, Then::SamePhotoClickedAgain,
                                           Then::NothingElseClicked),
                         [](const ::testing::TestParamInfo<Then>& p) {
                           return p.param == Then::AnotherPhotoClicked     ? std::string("AnotherPhotoClicked")
                                  : p.param == Then::SamePhotoClickedAgain ? std::string("SamePhotoClickedAgain")
                                                                           : std::string("NothingElseClicked");
                         });

// The save queue at its bound, with the folder hung in the first whole photo's write: a click
// on a photo the device holds is shown at once (its save joins the queue after it is handed
// out), and a second click, a real mouse press, reaches the device too.
TEST_F(HungSaveFolder, AClickIsShownWhileTheSaveQueueIsFullAndTheWindowTakesTheNext) {
  if (!hangSaveFolder(HungFolder::At::Write, false)) GTEST_SKIP() << kNoFuse;
  struct Bound {
    Bound() { cacheSetSaveQueueBound(1); }  // one photo in the folder fills it
    ~Bound() { cacheSetSaveQueueBound(0); }
  } bound;
  const std::vector<devsim::DemoShot> shots = jpegShots(3);
  const devsim::DemoShot &inWrite = shots[0], &first = shots[1], &second = shots[2];
  connect(2);
  pushShot(first, false);
  pushShot(second, false);
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 2 && idle(); }, 60s));

  hung->arm();
  settle();
  GuiPings pings;
  pushShot(inWrite, true);
  ASSERT_TRUE(waitHung()) << "the photo's save never reached the folder";
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 3 && idle(); }, 60s));
  ASSERT_EQ(cacheSavesPending(), 1u);

  ASSERT_TRUE(kvtest::waitUntil([&] { return noHudShown(); }, 60s)) << "the window's message HUD stayed";
  clickTakenWhileHung(first, false);
  clickTakenWhileHung(second, false);
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";
  expectSaved({inWrite, first, second});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// An earlier session's photos, brought back by "Load Session": one saved, two listed as
// thumbnails, which the device still holds. With the folder hung in a new photo's write, a
// click on a listed one is the device's photo at once; the saved one's waits in its own
// command while a click on the other listed one is taken.
TEST_F(HungSaveFolder, AClickOnAnEarlierSessionsPhotoWaitsOnTheFolderOnlyForOneSavedThere) {
  if (!hangSaveFolder(HungFolder::At::Write, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(4);
  const devsim::DemoShot &saved = shots[0], &listed = shots[1], &other = shots[2], &inWrite = shots[3];
  oneSavedTwoListed(saved, listed, other);
  if (HasFatalFailure()) return;
  endSession();
  const int questionsBefore = questions;
  connect(2);
  ASSERT_TRUE(kvtest::waitUntil([&] { return questions == questionsBefore + 1 && idle() && strip()->count() == 3; }, 60s));
  for (const devsim::DemoShot& s : {saved, listed, other}) keepOnCard(s);

  hung->arm();
  settle();
  GuiPings pings;
  pushShot(inWrite, true);
  ASSERT_TRUE(waitHung());
  ASSERT_TRUE(kvtest::waitUntil([&] { return strip()->count() == 4 && idle(); }, 60s));

  clickWhileHung(true, listed, saved, other, pings);
  expectSaved({saved, listed, other, inWrite});
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
}

// An earlier session whose records the next launch's prune let go: one photo's saved file
// is still there, the other's was removed since; a third photo, listed as a thumbnail, the
// cache still holds. "Load Session" looks in the save folder for the two, and the folder
// stops answering from the load on. The load's wait HUD leaves the window, a click on the
// listed photo meanwhile (as the window system delivers it) reaches the device and is
// shown, and the window's thread answers; once the folder answers, one alert tells what
// became of the two.
TEST_F(HungSaveFolder, LoadSessionLooksForThePhotosTheCacheLetGoWithoutHoldingAClick) {
  if (!hangSaveFolder(HungFolder::At::Any, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(3);
  const devsim::DemoShot &kept = shots[0], &removed = shots[1], &listed = shots[2];
  letGoSession(kept, removed, listed);
  if (HasFatalFailure()) return;

  // A run's wait HUD shows at once: one still going over the window is seen at the click.
  struct Grace {
    const double was = Command::graceTime();
    Grace() { Command::setGraceTime(0.01); }
    ~Grace() { Command::setGraceTime(was); }
  } grace;
  loadWithTheFolderHung();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(kvtest::waitUntil([&] { return rowOf(listed, true) >= 0 && strip()->downloadsPending() == 0; }, 60s))
      << "the listed photo never came back";
  keepOnCard(listed);
  window->window()->grab();
  GuiPings pings;
  EXPECT_TRUE(kvtest::waitUntil([&] { return noHudShown(); }, 60s)) << "the load's wait HUD stayed over the window";

  // The user clicks the listed photo's cell.
  clickTakenWhileHung(listed, true);
  EXPECT_TRUE(alerts.isEmpty()) << "told before the folder answered: " << alerts.join('|').toStdString();
  const auto longest = pings.stop();
  EXPECT_LT(longest, 1s) << "the window's thread waited " << longest.count() << " ms, " << pings.longestAt()
                         << " ms after the pings began";

  hung->release();
  ASSERT_TRUE(kvtest::waitUntil([&] { return idle() && !alerts.isEmpty() && kvtest::visibleAlerts().empty(); }, 60s))
      << "nothing was told once the folder answered";
  ASSERT_EQ(alerts.size(), 1) << alerts.join('|').toStdString();
  EXPECT_TRUE(alerts.front().contains("1 photo of the previous session is only in the save folder"))
      << alerts.front().toStdString();
  EXPECT_TRUE(alerts.front().contains("1 photo of the previous session could not be brought back"))
      << alerts.front().toStdString();
  EXPECT_FALSE(hung->heldToTheBound()) << "something waited on the folder until its bound";
}

// The window closes while the load waits for the folder: once the folder answers, nothing
// is told to the window that is gone.
TEST_F(HungSaveFolder, AWindowClosedWhileLoadSessionWaitsForTheFolderIsToldNothing) {
  if (!hangSaveFolder(HungFolder::At::Any, false)) GTEST_SKIP() << kNoFuse;
  const std::vector<devsim::DemoShot> shots = jpegShots(3);
  letGoSession(shots[0], shots[1], shots[2]);
  if (HasFatalFailure()) return;
  loadWithTheFolderHung();
  if (HasFatalFailure()) return;
  endSession();
  EXPECT_TRUE(stillHung()) << "the folder answered before the window closed";
  hung->release();
  EXPECT_TRUE(kvtest::waitUntil([] { return WorkerThreads::running() == 0; }, 60s));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('|').toStdString();
  EXPECT_FALSE(hung->heldToTheBound()) << "something waited on the folder until its bound";
}

}  // namespace hung_save_folder_test

// The quit's "Quit Now", and what a quit waits for, in a child process that really ends:
// the number the question states is the number given up and the number missing afterwards;
// the photo being written when the process ends is finished, never cut off, and its save
// never runs on state the end destroyed, however late it resumes; a photo queued in chunks
// behind the message being read is counted and waited for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_fixture.h"
#include "app_support.h"
#include "quit_window_support.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/local_name.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "support/alert_support.h"
#include "support/held_folder.h"
#include "support/qt_test_support.h"
#include "tools/devsim/frames.h"
#include "tools/devsim/simulator.h"

using namespace std::chrono_literals;

namespace quit_given_up_test {

using apptest::kCameraWindow;
using apptest::kConnectWindow;
using apptest::visibleWindow;
using apptest::confirmQuitNow;
using apptest::quitMessage;
using apptest::quitWindow;

// The first number in a text, or -1.
int numberIn(const QString& text) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) photo")).match(text);
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The save folder's photos and temporaries, read without Qt (also after its end).
struct FolderCount {
  int photos = 0, temporaries = 0;
};
FolderCount countFolder(const std::string& folder) {
  FolderCount c;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(std::string(kTempMarkerA), 0) == 0 || name.rfind(std::string(kTempMarkerB), 0) == 0)
      ++c.temporaries;
    else if (e.is_regular_file())
      ++c.photos;
  }
  return c;
}

// Launches, connects and waits for the camera window; 0 or a step's code.
int connected(AppDelegate& delegate) {
  delegate.applicationDidFinishLaunching();
  if (!kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; })) return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 4;
  return 0;
}

void ctrlQ() {
  QWidget* camera = visibleWindow(kCameraWindow);
  camera->activateWindow();
  QTest::qWaitForWindowActive(camera);
  QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

// What the check after the end reads: made before anything of the program's, and never
// destroyed, so it outlives every destructor the end runs.
struct AfterTheEnd {
  kvtest::HeldFolder* held = nullptr;
  std::string save;
  int photos = 0, stated = -1;
};
AfterTheEnd* gAfter = nullptr;

// Runs after the exit-time destructors of everything made after it was registered (the
// cache's state, the save queue, Qt's statics): the write held since before the end
// resumes only now. Ends the process with a code when what is left is wrong.
void releaseAfterTheEnd() {
  AfterTheEnd& a = *gAfter;
  a.held->release();
  if (!cacheWaitForSaves(30s)) ::_exit(40);
  const FolderCount left = countFolder(a.save);
  std::fprintf(stderr, "after the end: %d photos in the save folder, %d temporaries; %d stated lost of %d\n",
               left.photos, left.temporaries, a.stated, a.photos);
  std::error_code ec;
  std::filesystem::remove_all(a.save, ec);
  if (left.temporaries != 0) ::_exit(41);
  if (left.photos != a.photos - a.stated) ::_exit(42);
}

// Ctrl+Q from the camera window with the first photo's write held, "Quit Now", "Quit and
// Lose Them": the process ends while that write is held, and it resumes after the end.
KV_EXIT_SCENARIO(QuitAndLoseThemLosesWhatItSaysAndTheWriteInHandFinishesAfterTheEnd) {
  gAfter = new AfterTheEnd;
  std::atexit(releaseAfterTheEnd);  // before the cache or the queue exists: it runs after their ends
  constexpr int kPhotos = 5;
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;  // the end does not wait out the held write
  // Outside the test's home, which goes as main returns, before the held write resumes.
  char folder[] = "/tmp/kv-quit-given-up-XXXXXX";
  if (!::mkdtemp(folder)) return 2;
  const QString save = QString::fromLocal8Bit(folder);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  gAfter->held = new kvtest::HeldFolder(save.toStdString(), 60s);
  gAfter->save = save.toStdString();
  gAfter->photos = kPhotos;
  AppDelegate delegate;
  if (int step = connected(delegate)) return step;
  for (uint32_t id = 1; id <= kPhotos; ++id)
    apptest::pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)));
  QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
  if (!kvtest::waitUntil([&] { return strip->model()->rowCount() == kPhotos; })) return 5;
  gAfter->held->waitHeld();
  if (!gAfter->held->held()) return 6;
  QString asked;
  QTimer press;
  confirmQuitNow(press, asked);
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\"\n", qPrintable(asked));
  gAfter->stated = numberIn(asked);
  if (!asked.contains(QStringLiteral("not saved yet"))) return 7;
  // The photo being written is finished rather than counted among the lost.
  if (gAfter->stated != kPhotos - 1) return 8;
  return result == 0 ? 0 : 9;
}

// A record whose store the held cache folder keeps in hand, then a whole photo and a photo
// in two chunks queued behind it: the quit window counts the message in hand and both
// photos, and the application ends with both saved.
KV_EXIT_SCENARIO(QuitCountsAndWaitsForAPhotoQueuedInChunks) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  if (int step = connected(delegate)) return step;
  kvtest::HeldFolder held(Utilities::cacheFolderPath().toStdString(), 60s);
  const devsim::Bytes whole = apptest::jpegBytes(Qt::red), chunked = apptest::jpegBytes(Qt::blue);
  auto relay = [&](uint8_t code, uint32_t id, const char* name, uint32_t size, uint32_t offset) {
    PtpObjectInfoStruct r{};
    r.objectId = id;
    r.objectFormat = 0x3801;
    r.objectCompressedSize = size;
    r.sequenceNumber = offset;
    objectInfoSetFileName(r, name);
    devsim::Bytes record(kObjectInfoBytes);
    std::memcpy(record.data(), &r, kObjectInfoBytes);
    return sim.sendFrame(15, devsim::makeRelayBody(code, record, kObjectInfoBytes));
  };
  const size_t half = chunked.size() / 2;
  const uint32_t size = uint32_t(chunked.size());
  if (!relay(176, 1, "WHOLE.JPG", uint32_t(whole.size()), 0)) return 5;
  held.waitHeld();  // its record's store is in hand
  if (!sim.pushPtp(2, 0x1009, whole) || !relay(177, 2, "CHUNKED.JPG", size, 0) ||
      !sim.pushPtp(2, 0x101B, devsim::Bytes(chunked.begin(), chunked.begin() + long(half))) ||
      !relay(177, 2, "CHUNKED.JPG", size, uint32_t(half)) ||
      !sim.pushPtp(2, 0x101B, devsim::Bytes(chunked.begin() + long(half), chunked.end())))
    return 6;
  // All of it received before the quit cuts the link: what the link never delivered was
  // never the viewer's to save.
  if (!kvtest::waitUntil([] { return ShareComms::instance().photosToSave() >= 3; }, 30s)) return 10;
  int most = 0;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    most = std::max(most, numberIn(quitMessage()));
    // Released once all three are counted; the bound only ends a run that never gets there.
    if (most >= 3 || !held.held()) {
      look.stop();
      held.release();
    }
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  held.release();
  const FolderCount left = countFolder(save.toStdString());
  std::fprintf(stderr, "most counted: %d; saved: %d\n", most, left.photos);
  if (most != 3) return 7;
  if (left.photos != 2 || left.temporaries != 0) return 8;
  return result == 0 ? 0 : 9;
}

// Photos the folder refused before the quit: the quit window lists them and offers the
// same try; once the folder is back, the try saves them all and the application ends.
KV_EXIT_SCENARIO(QuitListsThePhotosRefusedBeforeItAndTriesThemAgain) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved", away = save + "-away";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  AppDelegate delegate;
  if (int step = connected(delegate)) return step;
  if (!QDir().rename(save, away)) return 5;
  for (uint32_t id = 1; id <= 3; ++id) apptest::pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)));
  // All three received and refused, and told first, in an alert.
  QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
  if (!kvtest::waitUntil([&] { return strip->model()->rowCount() == 3; })) return 11;
  if (!kvtest::waitUntil([] { return ShareComms::instance().photosToSave() == 0; }, 60s)) return 12;
  if (!kvtest::waitUntil([] { return !kvtest::visibleAlerts().empty(); }, 60s)) return 6;
  QString listed, names;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* w = quitWindow();
    if (!w || !quitMessage().contains(QStringLiteral("could not be saved"))) return;
    look.stop();
    listed = quitMessage();
    names = w->findChild<QLabel*>(QStringLiteral("quitDetail"))->text();
    QDir().rename(away, save);
    w->findChild<QPushButton*>(QStringLiteral("keepSavingButton"))->click();  // "Try Again"
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  const FolderCount left = countFolder(save.toStdString());
  std::fprintf(stderr, "listed: \"%s\" \"%s\"; saved after: %d\n", qPrintable(listed), qPrintable(names), left.photos);
  if (!listed.startsWith(QStringLiteral("3 photos could not be saved"))) return 7;
  if (names != QStringLiteral("IMG_1.JPG, IMG_2.JPG and IMG_3.JPG.")) return 8;
  if (left.photos != 3 || left.temporaries != 0) return 9;
  return result == 0 ? 0 : 10;
}

TEST(QuitGivenUp, QuitAndLoseThemLosesWhatItSaysAndNothingRunsOnWhatTheEndDestroyed) {
  EXPECT_EQ(kvtest::runExitScenario("QuitAndLoseThemLosesWhatItSaysAndTheWriteInHandFinishesAfterTheEnd", 120s), 0);
}

TEST(QuitGivenUp, APhotoQueuedInChunksIsCountedAndWaitedFor) {
  EXPECT_EQ(kvtest::runExitScenario("QuitCountsAndWaitsForAPhotoQueuedInChunks", 120s), 0);
}

TEST(QuitGivenUp, TheQuitListsPhotosRefusedBeforeItAndTriesThemAgain) {
  EXPECT_EQ(kvtest::runExitScenario("QuitListsThePhotosRefusedBeforeItAndTriesThemAgain", 120s), 0);
}

}  // namespace quit_given_up_test

// The quit's "Quit Now", and what a quit waits for, in a child process that really ends:
// the number the question states is every photo its answer gives up (held refused ones
// included, and named) and the number missing afterwards; the photo being written when it
// is answered is finished before the end, however long its folder takes, unless "Quit Now"
// pressed again gives it up too; a photo queued in chunks behind the message being read is
// counted and waited for. The save folder is counted by the test after the child has ended,
// with nothing of the test keeping the child alive.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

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

using apptest::confirmQuitNow;
using apptest::countFolder;
using apptest::ctrlQ;
using apptest::FolderAfterTheEnd;
using apptest::FolderCount;
using apptest::kCameraWindow;
using apptest::numberIn;
using apptest::quitDetail;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;
using apptest::visibleWindow;


// IMG_1 refused and held; the folder back; IMG_2 to IMG_4 arrive, IMG_2's write held;
// Ctrl+Q, "Quit Now", "Quit and Lose Them". The question states 3, IMG_1 among them, named;
// the write in hand is released only once the window says it is finishing it after the
// answer. The test then finds IMG_2 alone in the folder: 4 - 3.
KV_EXIT_SCENARIO(QuitAndLoseThemStatesTheHeldPhotosAndGivesUpNothingMore) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;  // the end never waits out a held write by itself
  const QString save = FolderAfterTheEnd::inChild(), away = save + "-away";
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  if (!QDir().rename(save, away)) return 5;
  if (!session.push(1, 1)) return 5;
  if (!kvtest::waitUntil([] { return cacheRefusedSaves().size() == 1; })) return 6;
  if (!QDir().rename(away, save)) return 7;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (!session.push(2, 4)) return 8;
  held.waitHeld();
  // All received and decoded: IMG_2 in hand, IMG_3 and IMG_4 waiting, IMG_1 held.
  if (!held.held() || !kvtest::waitUntil([] { return ShareComms::instance().photosToSave() == 3; })) return 8;
  QString asked, named, finishing;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (quitMessage().contains(QStringLiteral("not saved yet"))) named = quitDetail();
    if (!quitMessage().contains(QStringLiteral("Finishing"))) return;
    look.stop();
    finishing = quitMessage();
    held.release();
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\" \"%s\"; then: \"%s\"\n", qPrintable(asked), qPrintable(named),
               qPrintable(finishing));
  if (numberIn(asked) != 3) return 10;  // every photo the answer gives up, IMG_1 included
  if (!named.contains(QStringLiteral("IMG_1.JPG"))) return 11;
  if (!finishing.startsWith(QStringLiteral("3 photos were given up. Finishing IMG_2.JPG"))) return 12;
  return result == 0 ? 0 : 13;
}

TEST(QuitGivenUp, QuitAndLoseThemGivesUpWhatItStatesHeldPhotosIncludedAndNothingMore) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("QuitAndLoseThemStatesTheHeldPhotosAndGivesUpNothingMore", 120s), 0);
  const FolderCount left = folder.count();
  EXPECT_EQ(left.photos, 4 - 3) << "photos in the save folder after the end";
  EXPECT_EQ(left.temporaries, 0);
}

// What is done once the quit window says it is finishing the photo in hand.
enum class WhileFinishing { Release, QuitNowAgain, Refuse };

// Three photos, every write into the save folder held until the test lets it go (a large
// raw onto a slow network folder, however long the end would wait); Ctrl+Q, "Quit Now",
// "Quit and Lose Them": 2 stated; the window then stays, finishing IMG_1.
int writeInHandAtTheAnswer(WhileFinishing then) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  const QString save = FolderAfterTheEnd::inChild(), away = save + "-away";
  apptest::QuitSession session;
  // Never let go by the test once it has given the write up: the folder hangs on past the end.
  static kvtest::HeldFolder* hanging = new kvtest::HeldFolder(save.toStdString(), 60s);
  kvtest::HeldFolder& held = *hanging;
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 3)) return 5;
  held.waitHeld();
  if (!held.held() || !kvtest::waitUntil([] { return ShareComms::instance().photosToSave() == 3; })) return 6;
  QString asked, finishing, finishingDetail, told;
  bool heldAtTheEnd = false;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (finishing.isEmpty()) {
      if (!quitMessage().contains(QStringLiteral("Finishing"))) return;
      finishing = quitMessage();
      finishingDetail = quitDetail();
      switch (then) {
        case WhileFinishing::Release:
          held.release();
          look.stop();
          return;
        case WhileFinishing::QuitNowAgain:
          look.stop();
          quitNowButton()->click();
          return;
        case WhileFinishing::Refuse:
          QDir().rename(save, away);
          held.release();
          return;
      }
    }
    if (!quitMessage().contains(QStringLiteral("could not be saved either"))) return;
    look.stop();
    told = quitMessage();
    quitNowButton()->click();
  });
  look.start();
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { heldAtTheEnd = held.held(); });
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\"; then: \"%s\" \"%s\"; told: \"%s\"\n", qPrintable(asked),
               qPrintable(finishing), qPrintable(finishingDetail), qPrintable(told));
  if (then == WhileFinishing::Refuse) QDir().rename(away, save);
  if (numberIn(asked) != 2 || !asked.contains(QStringLiteral("The photo being written now is finished first")))
    return 10;
  if (!finishing.startsWith(QStringLiteral("2 photos were given up. Finishing IMG_1.JPG"))) return 11;
  switch (then) {
    case WhileFinishing::Release:
      if (heldAtTheEnd) return 12;
      break;
    case WhileFinishing::QuitNowAgain:
      // Said before it was pressed, and the end did not wait for the folder.
      if (!finishingDetail.contains(QStringLiteral("Quit Now gives IMG_1.JPG up too: 3 photos lost in all"))) return 13;
      if (!heldAtTheEnd) return 14;
      break;
    case WhileFinishing::Refuse:
      if (told != QStringLiteral("IMG_1.JPG could not be saved either: the save folder refused it. 3 photos are lost."))
        return 15;
      break;
  }
  return result == 0 ? 0 : 16;
}

KV_EXIT_SCENARIO(ThePhotoInHandIsFinishedBeforeTheEnd) { return writeInHandAtTheAnswer(WhileFinishing::Release); }
KV_EXIT_SCENARIO(QuitNowAgainGivesUpThePhotoInHand) { return writeInHandAtTheAnswer(WhileFinishing::QuitNowAgain); }
KV_EXIT_SCENARIO(ThePhotoInHandRefusedIsToldLost) { return writeInHandAtTheAnswer(WhileFinishing::Refuse); }

TEST(QuitGivenUp, ThePhotoBeingWrittenIsFinishedBeforeTheEndHoweverSlowTheFolder) {
  struct Case {
    const char* scenario;
    int photos;  // in the save folder after the end: 3 less those told lost
  };
  for (const Case& c : {Case{"ThePhotoInHandIsFinishedBeforeTheEnd", 3 - 2}, Case{"QuitNowAgainGivesUpThePhotoInHand", 3 - 3},
                        Case{"ThePhotoInHandRefusedIsToldLost", 3 - 3}}) {
    SCOPED_TRACE(c.scenario);
    FolderAfterTheEnd folder;
    EXPECT_EQ(kvtest::runExitScenario(c.scenario, 120s), 0);
    const FolderCount left = folder.count();
    EXPECT_EQ(left.photos, c.photos);
    // A write that finished leaves no temporary; one given up in the folder's hold may.
    if (std::string(c.scenario) == "ThePhotoInHandIsFinishedBeforeTheEnd") EXPECT_EQ(left.temporaries, 0);
  }
}

// A record whose store the held cache folder keeps in hand, then a whole photo and a photo
// in two chunks queued behind it: the quit window counts the message in hand and both
// photos, and the application ends with both saved.
KV_EXIT_SCENARIO(QuitCountsAndWaitsForAPhotoQueuedInChunks) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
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
    return session.sim.sendFrame(15, devsim::makeRelayBody(code, record, kObjectInfoBytes));
  };
  const size_t half = chunked.size() / 2;
  const uint32_t size = uint32_t(chunked.size());
  if (!relay(176, 1, "WHOLE.JPG", uint32_t(whole.size()), 0)) return 5;
  held.waitHeld();  // its record's store is in hand
  if (!session.sim.pushPtp(2, 0x1009, whole) || !relay(177, 2, "CHUNKED.JPG", size, 0) ||
      !session.sim.pushPtp(2, 0x101B, devsim::Bytes(chunked.begin(), chunked.begin() + long(half))) ||
      !relay(177, 2, "CHUNKED.JPG", size, uint32_t(half)) ||
      !session.sim.pushPtp(2, 0x101B, devsim::Bytes(chunked.begin() + long(half), chunked.end())))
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

// Photos the folder refused before the quit: the quit window lists them (closing it keeps
// the listing) and offers the same try; once the folder is back, the try saves them all
// and the application ends.
KV_EXIT_SCENARIO(QuitListsThePhotosRefusedBeforeItAndTriesThemAgain) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved", away = save + "-away";
  QDir().mkpath(save);
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  if (!QDir().rename(save, away)) return 5;
  for (uint32_t id = 1; id <= 3; ++id) apptest::pushPhoto(session.sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)));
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
    // Closing the window keeps the listing: only its buttons give photos up.
    w->close();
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

TEST(QuitGivenUp, APhotoQueuedInChunksIsCountedAndWaitedFor) {
  EXPECT_EQ(kvtest::runExitScenario("QuitCountsAndWaitsForAPhotoQueuedInChunks", 120s), 0);
}

TEST(QuitGivenUp, TheQuitListsPhotosRefusedBeforeItAndTriesThemAgain) {
  EXPECT_EQ(kvtest::runExitScenario("QuitListsThePhotosRefusedBeforeItAndTriesThemAgain", 120s), 0);
}

}  // namespace quit_given_up_test

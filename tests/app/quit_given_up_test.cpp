// The quit's "Quit Now", and what a quit waits for, in a child process that really ends:
// the number the question states is every photo its answer gives up (held refused ones
// included, and named) and the number missing afterwards; the photo being written when it
// is answered is finished before the end, however long its folder takes, unless "Quit Now"
// pressed again gives it up too (then it never lands, even when the folder answers after);
// a "Quit Now" on a photo written just before is answered with what is lost; a photo
// waiting in the decoder for room is counted among those given up; a held photo given up
// for room during the quit is told in the quit window; a photo queued in chunks behind the
// message being read is counted and waited for. The save folder is counted by the test after the child has ended,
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
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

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
#include "ptp/link/share_session.h"
#include "ptp/base/timing.h"
#include "platform/worker_threads.h"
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
  if (!held.held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(3); })) return 8;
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
enum class WhileFinishing {
  Release,
  QuitNowAgain,
  Refuse,
  QuitNowThenTheFolderAnswers,  // the folder answers just after "Quit Now" gave the photo up
  WrittenJustBeforeQuitNow,     // written after the window last looked, before "Quit Now"
};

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
  if (!held.held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(3); })) return 6;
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
          // The folder hangs past the end: the end's bound for a stuck task is what ends the
          // process then, without its exit under the writer.
          WorkerThreads::setEndGiveUp(1s);
          std::atexit([] {
            if (!cacheSaveInHand().empty()) std::_Exit(19);  // the exit began under the writer
          });
          quitNowButton()->click();
          return;
        case WhileFinishing::Refuse:
          QDir().rename(save, away);
          held.release();
          return;
        case WhileFinishing::QuitNowThenTheFolderAnswers:
          quitNowButton()->click();
          held.release();
          cacheWaitForSaves(30s);  // the writer is done before the end, whatever it did
          look.stop();
          return;
        case WhileFinishing::WrittenJustBeforeQuitNow:
          held.release();
          cacheWaitForSaves(30s);  // written; the window has not looked since
          quitNowButton()->click();
          return;
      }
    }
    // The last word, with a "Quit" to end on.
    if (!quitNowButton() || quitNowButton()->text() != QStringLiteral("Quit")) return;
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
    case WhileFinishing::QuitNowThenTheFolderAnswers:
      if (!told.isEmpty()) return 17;
      break;
    case WhileFinishing::WrittenJustBeforeQuitNow:
      // The window said 3 would be lost; 2 are: it says so before the end.
      if (told != QStringLiteral("IMG_1.JPG was saved after all. 2 photos are lost.")) return 18;
      break;
  }
  return result == 0 ? 0 : 16;
}

KV_EXIT_SCENARIO(ThePhotoInHandIsFinishedBeforeTheEnd) { return writeInHandAtTheAnswer(WhileFinishing::Release); }
KV_EXIT_SCENARIO(QuitNowAgainGivesUpThePhotoInHand) { return writeInHandAtTheAnswer(WhileFinishing::QuitNowAgain); }
KV_EXIT_SCENARIO(ThePhotoInHandRefusedIsToldLost) { return writeInHandAtTheAnswer(WhileFinishing::Refuse); }
KV_EXIT_SCENARIO(APhotoGivenUpInHandNeverLandsThoughTheFolderAnswers) {
  return writeInHandAtTheAnswer(WhileFinishing::QuitNowThenTheFolderAnswers);
}
KV_EXIT_SCENARIO(QuitNowOnAPhotoJustWrittenSaysWhatIsLost) {
  return writeInHandAtTheAnswer(WhileFinishing::WrittenJustBeforeQuitNow);
}

TEST(QuitGivenUp, ThePhotoBeingWrittenIsFinishedBeforeTheEndHoweverSlowTheFolder) {
  struct Case {
    const char* scenario;
    int photos;  // in the save folder after the end: 3 less those told lost
  };
  for (const Case& c : {Case{"ThePhotoInHandIsFinishedBeforeTheEnd", 3 - 2}, Case{"QuitNowAgainGivesUpThePhotoInHand", 3 - 3},
                        Case{"ThePhotoInHandRefusedIsToldLost", 3 - 3},
                        Case{"APhotoGivenUpInHandNeverLandsThoughTheFolderAnswers", 3 - 3},
                        Case{"QuitNowOnAPhotoJustWrittenSaysWhatIsLost", 3 - 2}}) {
    SCOPED_TRACE(c.scenario);
    FolderAfterTheEnd folder;
    EXPECT_EQ(kvtest::runExitScenario(c.scenario, 120s), 0);
    const FolderCount left = folder.count();
    EXPECT_EQ(left.photos, c.photos);
    // A write that finished leaves no temporary, and one given up (its folder hanging past
    // the end, or answering after) has its temporary taken away with it.
    EXPECT_EQ(left.temporaries, 0);
  }
}

// IMG_1's write held, and IMG_2 decoded but waiting for room in the save queue behind it
// (a bound of one photo); Ctrl+Q, "Quit Now", "Quit and Lose It": the question counts IMG_2,
// and the answer gives it up as it comes, so the window says it gave up 1 while it finishes
// IMG_1.
KV_EXIT_SCENARIO(APhotoWaitingForRoomAtTheAnswerIsCountedAsGivenUp) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  const QString save = FolderAfterTheEnd::inChild();
  apptest::QuitSession session;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (int step = session.connect(save)) return step;
  cacheSetSaveQueueBound(1);  // one photo at a time: the next waits in the decoder
  if (!session.push(1, 2)) return 5;
  held.waitHeld();
  // IMG_1 in hand, IMG_2 in the decoder, waiting for room.
  if (!held.held() || !kvtest::waitUntil([] { return ShareComms::instance().photosToSave() == 2; })) return 6;
  QString asked, finishing;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitMessage().contains(QStringLiteral("Finishing"))) return;
    look.stop();
    finishing = quitMessage();
    held.release();
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\"; then: \"%s\"\n", qPrintable(asked), qPrintable(finishing));
  if (numberIn(asked) != 1) return 10;
  if (!finishing.startsWith(QStringLiteral("1 photo was given up. Finishing IMG_1.JPG"))) return 11;
  return result == 0 ? 0 : 12;
}

TEST(QuitGivenUp, APhotoWaitingForRoomAtTheAnswerIsCountedAmongThoseGivenUp) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("APhotoWaitingForRoomAtTheAnswerIsCountedAsGivenUp", 120s), 0);
  const FolderCount left = folder.count();
  EXPECT_EQ(left.photos, 2 - 1);
  EXPECT_EQ(left.temporaries, 0);
}

// Stops a session thread at its first post to the window once `when` holds, until let go
// (bounded): the decoder, posting that it handled the message whose photo it has just
// handed to the saves, is held where a busy machine can stop it too.
class DecoderStop {
 public:
  explicit DecoderStop(std::function<bool()> when) : state_(std::make_shared<State>()) {
    state_->when = std::move(when);
    Dispatch::setAfterQueueHookForTesting([state = state_] {
      if (!ShareSession::onSessionThread()) return;
      std::unique_lock lock(state->mutex);
      if (state->stopped || !state->when()) return;
      state->stopped = true;
      state->changed.notify_all();
      state->changed.wait_for(lock, 20s, [&] { return state->released; });
    });
  }
  ~DecoderStop() {
    release();
    Dispatch::setAfterQueueHookForTesting(nullptr);
  }
  DecoderStop(const DecoderStop&) = delete;
  DecoderStop& operator=(const DecoderStop&) = delete;
  // Waits without serving the window's events: the stopped thread holds their queue.
  bool waitStopped() {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, 30s, [this] { return state_->stopped; });
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<bool()> when;
    bool stopped = false, released = false;
  };
  std::shared_ptr<State> state_;
};

// IMG_1's write held; IMG_2 handed to the saves by the decoder, which has not yet left its
// message: the counts the quit window reads take IMG_2 once, as queued. Then the answer's
// give-up ends saving, and IMG_3, given up as it comes, is counted once while its decoder is
// still in its message.
KV_EXIT_SCENARIO(APhotoHandedToTheSavesIsCountedOnce) {
  timing().heartbeatPeriod = 50ms;
  const QString save = FolderAfterTheEnd::inChild();
  apptest::QuitSession session;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 1)) return 5;
  held.waitHeld();
  if (!held.held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(1); })) return 6;
  ShareComms& comms = ShareComms::instance();
  size_t toSave = 0, toLose = 0, lostAsTheyCome = 0;
  {
    DecoderStop stop([] { return cacheSavesPending() == 2; });
    if (!session.push(2, 2) || !stop.waitStopped()) return 7;
    toSave = comms.photosToSave();
    toLose = comms.photosToLoseNow();
  }
  if (comms.giveUpPhotos() != 1) return 8;  // IMG_2
  {
    DecoderStop stop([] {
      return cacheWithSaveCounts([](const CacheSaveCounts& c) { return c.givenUpAsTheyCame; }) == 1;
    });
    if (!session.push(3, 3) || !stop.waitStopped()) return 9;
    lostAsTheyCome = comms.photosLostAsTheyCome();
  }
  held.release();
  std::fprintf(stderr, "to save %zu, to lose %zu; lost as they come %zu\n", toSave, toLose, lostAsTheyCome);
  if (toSave != 2 || toLose != 1) return 10;  // IMG_1 in hand and IMG_2; IMG_2
  if (lostAsTheyCome != 1) return 11;          // IMG_3
  cacheWaitForSaves(30s);
  ctrlQ();
  return QApplication::exec() == 0 ? 0 : 12;
}

TEST(QuitGivenUp, APhotoHandedToTheSavesIsCountedOnceWhileItsDecoderFinishes) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("APhotoHandedToTheSavesIsCountedOnce", 120s), 0);
  EXPECT_EQ(folder.count().photos, 1);  // IMG_1: the others were given up
}

// IMG_1 and IMG_2 refused and held; the folder back and IMG_3's write held; the folder taken
// away again; Ctrl+Q. IMG_3 is refused while the quit window counts it, and the held photos
// then pass the bound: IMG_1 is given up for room. The quit window, which lists the held
// photos in the alert's stead, says so before it is answered, and nothing else tells it twice.
KV_EXIT_SCENARIO(APhotoGivenUpForRoomDuringTheQuitIsToldInItsWindow) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved", away = save + "-away";
  QDir().mkpath(save);
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  size_t all = 0;
  for (uint32_t id = 1; id <= 3; ++id) all += apptest::jpegBytes(QColor::fromHsv(int(id * 40 % 360), 200, 220)).size();
  cacheSetSaveQueueBound(all - 1);  // room for two held photos, not three
  if (!QDir().rename(save, away)) return 5;
  if (!session.push(1, 2)) return 5;
  if (!kvtest::waitUntil([] { return cacheRefusedSaves().size() == 2; })) return 6;
  if (!QDir().rename(away, save)) return 7;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (!session.push(3, 3)) return 8;
  held.waitHeld();
  if (!QDir().rename(save, away)) return 9;
  if (!kvtest::waitUntil([] { return ShareComms::instance().photosToSave() == 1; })) return 10;
  QString listing;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* w = quitWindow();
    if (!w) return;
    if (quitMessage().startsWith(QStringLiteral("Saving"))) held.release();
    if (!quitMessage().contains(QStringLiteral("could not be saved"))) return;
    look.stop();
    listing = quitMessage() + QLatin1Char('\n') + quitDetail();
    quitNowButton()->click();  // "Quit and Lose Them"
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  int toldAgain = 0;
  for (QWidget* a : kvtest::visibleAlerts())
    for (QLabel* l : a->findChildren<QLabel*>())
      if (l->text().contains(QStringLiteral("refused earlier"))) ++toldAgain;
  std::fprintf(stderr, "listing: \"%s\"; told again: %d\n", qPrintable(listing), toldAgain);
  if (!listing.startsWith(QStringLiteral("2 photos could not be saved"))) return 11;
  if (!listing.contains(QStringLiteral("1 photo refused earlier was given up: there was no room left to hold it.")))
    return 12;
  if (toldAgain != 0) return 13;
  return result == 0 ? 0 : 14;
}

TEST(QuitGivenUp, APhotoGivenUpForRoomDuringTheQuitIsToldInItsWindow) {
  EXPECT_EQ(kvtest::runExitScenario("APhotoGivenUpForRoomDuringTheQuitIsToldInItsWindow", 120s), 0);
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

// The quit against a save folder that stops answering (a network folder whose server went
// away), in a child process that really ends, the folder served by the test: "Quit Now" on
// the photo being written there returns at once, with the folder still hung; a photo whose
// rename into the folder has begun is never offered to be given up nor counted lost (the
// window waits for the folder, with no button, and says the photo was saved or, at the
// end's bound, that it may still be, and then goes on with the quit as it said, with no
// further press, its last word logged); and once the quit is decided no quit window is left
// on screen when the end begins.
// The save folder is counted by the test after the child has ended: the numbers told
// equal the photos missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QtDebug>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app_fixture.h"
#include "platform/worker_threads.h"
#include "ptp/base/local_name.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "quit_window_support.h"
#include "share/share_comms.h"
#include "support/held_folder.h"
#include "support/hung_folder.h"
#include "support/qt_test_support.h"

using namespace std::chrono_literals;

namespace quit_folder_test {

using apptest::confirmQuitNow;
using apptest::ctrlQ;
using apptest::numberIn;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;
using kvtest::HungFolder;

// The quit's last word, as the log has it.
QtMessageHandler gPrevious = nullptr;
QString gLogged;
void watchLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("may still be saved"))) gLogged = message;
  if (gPrevious) gPrevious(type, context, message);
}

// Ends the child at once with `code` and what it saw: a check that failed.
[[noreturn]] void fail(int code, const QString& seen) {
  std::fprintf(stderr, "step %d failed; the window read: \"%s\"\n", code, qPrintable(seen));
  std::fflush(nullptr);
  std::_Exit(code);
}

// What is done once the quit window says it is finishing the photo in hand.
enum class Then {
  QuitNow,                       // IMG_2's write hangs: "Quit Now" gives it up
  QuitNowInTheRename,            // IMG_1's rename hangs: "Quit Now", the folder answers later
  QuitNowInTheRenameToTheBound,  // ... and answers only after the end's bound
};

// Three photos received and queued (IMG_1's write held before its rename meanwhile); the
// folder the test serves then stops answering, in IMG_1's rename, or in IMG_2's write once
// IMG_1 is saved; Ctrl+Q, "Quit Now", "Quit and Lose Them": what is left but the photo in
// hand stated, that one being finished.
int quitWhileTheFolderHangs(Then then) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  WorkerThreads::setEndGiveUp(then == Then::QuitNowInTheRenameToTheBound ? 1s : 60s);
  const QString save = QString::fromStdString(HungFolder::Remote::folder());
  if (save.isEmpty()) return 2;
  // The last word stays this long before the quit goes on by itself.
  timing().quitLastWordShown = 200ms;
  gPrevious = qInstallMessageHandler(watchLog);
  QString asked, told;
  bool pressed = false, landing = false;
  std::chrono::steady_clock::time_point toldAt;
  // Before the application's own: runs first as the end begins. A window that ended the
  // quit without waiting for the photo in its rename counted it lost.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
    if (then == Then::QuitNow) return;
    if (!landing) {
      HungFolder::Remote::release();
      fail(18, quitMessage());
    }
    if (then != Then::QuitNowInTheRenameToTheBound) return;
    // Ended with no press after "Quit Now": once its last word was on screen, and logged.
    HungFolder::Remote::release();  // the folder answers after the end has begun
    if (told.isEmpty()) fail(20, quitMessage());
    if (!gLogged.contains(told)) fail(21, gLogged);
  });
  static kvtest::HeldFolder* held = new kvtest::HeldFolder(save.toStdString(), 60s);
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 3)) return 5;
  held->waitHeld();
  if (!held->held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(3); })) return 7;
  // Every photo shown before the folder hangs: the window's own look at a new photo's saved
  // file is another matter than the quit's.
  QListView* strip = apptest::visibleWindow(apptest::kCameraWindow)->findChild<QListView*>("oCollectionView");
  if (!kvtest::waitUntil([&] { return strip->model()->rowCount() == 3; })) return 8;
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  HungFolder::Remote::arm();
  held->release();
  if (!kvtest::waitUntil([] { return HungFolder::Remote::hung(); }, 30s)) return 6;
  const QString inHand = then == Then::QuitNow ? QStringLiteral("IMG_2.JPG") : QStringLiteral("IMG_1.JPG");
  const int stated = then == Then::QuitNow ? 1 : 2;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    const QString now = quitMessage();
    if (!pressed) {
      if (!now.contains(QStringLiteral("Finishing ") + inHand)) return;
      if (numberIn(asked) != stated) fail(10, asked);
      // Only a photo that can still be given up is offered: one in its write is, one whose
      // rename has begun is not.
      const bool offered = apptest::quitDetail().contains(QStringLiteral("gives ") + inHand + QStringLiteral(" up too"));
      if (offered != (then == Then::QuitNow)) fail(19, apptest::quitDetail());
      pressed = true;
      quitNowButton()->click();  // returns at once, whatever the folder does
      if (!HungFolder::Remote::hung()) fail(11, quitMessage());
      if (then == Then::QuitNow) {
        // Given up: the quit is decided, and its window is gone.
        if (quitWindow()) fail(12, quitMessage());
        look.stop();
        HungFolder::Remote::release();  // the folder answers, after all that
        return;
      }
      return;
    }
    if (!landing) {
      // Its rename has begun: not lost, and nothing to press while the folder is awaited.
      if (!now.contains(inHand + QStringLiteral(" is already being put into the save folder"))) {
        // A window that offers it again is pressed again, as a user would.
        if (now.contains(QStringLiteral("Finishing ") + inHand) && quitNowButton()->isVisible()) {
          quitNowButton()->click();
          return;
        }
        fail(13, now);
      }
      if (quitNowButton()->isVisible()) fail(14, now);
      landing = true;
      if (then == Then::QuitNowInTheRename) HungFolder::Remote::release();
      return;
    }
    if (!told.isEmpty()) {
      // The quit goes on by itself, its last word shown a moment: nothing is pressed.
      if (std::chrono::steady_clock::now() - toldAt > 10s) {
        HungFolder::Remote::release();
        fail(22, now);
      }
      return;
    }
    if (!quitNowButton()->isVisible() || quitNowButton()->text() != QStringLiteral("Quit")) return;
    told = now;
    toldAt = std::chrono::steady_clock::now();
    std::fprintf(stderr, "asked: \"%s\"; told: \"%s\"\n", qPrintable(asked), qPrintable(told));
    if (then == Then::QuitNowInTheRename) {
      look.stop();
      if (told != QStringLiteral("IMG_1.JPG was saved after all. 2 photos are lost.")) fail(15, told);
      quitNowButton()->click();
      return;
    }
    if (told != QStringLiteral("IMG_1.JPG may still be saved: the save folder has not answered yet. 2 photos are lost."))
      fail(16, told);
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  return result == 0 ? 0 : 17;
}

KV_EXIT_SCENARIO(QuitNowOnAPhotoInAFolderThatStoppedAnswering) { return quitWhileTheFolderHangs(Then::QuitNow); }
KV_EXIT_SCENARIO(QuitNowOnAPhotoInItsRename) { return quitWhileTheFolderHangs(Then::QuitNowInTheRename); }
KV_EXIT_SCENARIO(QuitNowOnAPhotoInItsRenameToTheBound) {
  return quitWhileTheFolderHangs(Then::QuitNowInTheRenameToTheBound);
}

TEST(QuitFolder, NoButtonWaitsOnTheSaveFolderAndAPhotoInItsRenameIsNeverCountedLost) {
  struct Case {
    const char* scenario;
    HungFolder::At at;
    int photos;  // in the save folder after the end: 3 less those told lost
  };
  for (const Case& c : {Case{"QuitNowOnAPhotoInAFolderThatStoppedAnswering", HungFolder::At::Write, 3 - 2},
                        Case{"QuitNowOnAPhotoInItsRename", HungFolder::At::Rename, 3 - 2},
                        Case{"QuitNowOnAPhotoInItsRenameToTheBound", HungFolder::At::Rename, 3 - 2}}) {
    SCOPED_TRACE(c.scenario);
    HungFolder hung(c.at, std::string(kTempMarkerA), 30s, false);
    if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse)";
    hung.exportToChildren();
    EXPECT_EQ(kvtest::runExitScenario(c.scenario, 120s), 0);
    EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until the test let it go";
    const apptest::FolderCount left = apptest::countFolder(hung.backing());
    EXPECT_EQ(left.photos, c.photos);
    EXPECT_EQ(left.temporaries, 0);
  }
}

// Three photos, every write into the save folder held before its rename; Ctrl+Q, "Quit
// Now", "Quit and Lose Them", then "Quit Now" on IMG_1 being finished: the quit is decided.
// As the end begins (before its waits), no quit window is on screen. The end waits for
// IMG_1's writer, held until then, which never lands.
KV_EXIT_SCENARIO(TheQuitWindowIsGoneBeforeTheEndWaits) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  const QString save = apptest::FolderAfterTheEnd::inChild();
  static kvtest::HeldFolder* held = new kvtest::HeldFolder(save.toStdString(), 60s);
  // Before the application's own: runs first as the end begins.
  QString atTheEnd = QStringLiteral("(no end)");
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
    QWidget* w = quitWindow();
    atTheEnd = w ? quitMessage() + QStringLiteral(" [") + quitNowButton()->text() + QLatin1Char(']') : QString();
    held->release();
  });
  apptest::QuitSession session;
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 3)) return 5;
  held->waitHeld();
  if (!held->held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(3); })) return 6;
  QString asked;
  QTimer press, look;
  confirmQuitNow(press, asked);
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitMessage().contains(QStringLiteral("Finishing IMG_1.JPG"))) return;
    look.stop();
    quitNowButton()->click();
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "asked: \"%s\"; at the end: \"%s\"\n", qPrintable(asked), qPrintable(atTheEnd));
  if (numberIn(asked) != 2) return 10;
  if (!atTheEnd.isEmpty()) return 11;
  return result == 0 ? 0 : 12;
}

TEST(QuitFolder, OnceTheQuitIsDecidedNoQuitWindowIsLeftWhenTheEndBegins) {
  apptest::FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("TheQuitWindowIsGoneBeforeTheEndWaits", 120s), 0);
  const apptest::FolderCount left = folder.count();
  EXPECT_EQ(left.photos, 3 - 3);
  EXPECT_EQ(left.temporaries, 0);
}

}  // namespace quit_folder_test

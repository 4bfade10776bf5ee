// The end of a quit, in a child process that really ends: closing the quit window gives
// nothing up (only its buttons do); the window stays centred on the screen as it grows to
// list the photos the folder refused; and a task the application started (a thumbnail of
// a photo received) is finished before the process ends, however long it was held.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "app/app_delegate.h"
#include "app_support.h"
#include "quit_window_support.h"
#include "model/utilities.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache_save_queue.h"
#include "share/share_comms.h"
#include "support/held_folder.h"
#include "support/qt_test_support.h"
#include "tools/devsim/simulator.h"
#include "viewer/still/display_first.h"
#include "viewer/strip/whole_image_thumbnail.h"

using namespace std::chrono_literals;

namespace quit_end_test {

using apptest::ctrlQ;
using apptest::FolderAfterTheEnd;
using apptest::FolderCount;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;


// Three photos whose writes the folder holds; Ctrl+Q; the window closed twice while it
// saves, then "Quit Now" (it asks) and the window closed at the question: it goes back to
// saving, and once the folder lets the writes go, every photo is saved and the
// application ends.
KV_EXIT_SCENARIO(ClosingTheQuitWindowGivesUpNothing) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 100ms;
  const QString save = FolderAfterTheEnd::inChild();
  apptest::QuitSession session;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 3)) return 5;
  held.waitHeld();
  if (!held.held() || !kvtest::waitUntil([] { return apptest::allHandedToTheSaves(3); })) return 6;
  QString afterCloses, asked, afterCancel;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* w = quitWindow();
    if (!w || !quitMessage().startsWith(QStringLiteral("Saving 3 photos"))) return;
    look.stop();
    w->close();
    w->close();
    afterCloses = quitWindow() ? quitMessage() : QString();
    quitNowButton()->click();  // asks
    asked = quitMessage();
    w->close();
    afterCancel = quitWindow() ? quitMessage() : QString();
    held.release();
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  std::fprintf(stderr, "after two closes: \"%s\"; asked: \"%s\"; after its close: \"%s\"\n", qPrintable(afterCloses),
               qPrintable(asked), qPrintable(afterCancel));
  if (!afterCloses.startsWith(QStringLiteral("Saving 3 photos"))) return 7;
  if (!asked.contains(QStringLiteral("not saved yet"))) return 8;
  if (!afterCancel.startsWith(QStringLiteral("Saving"))) return 9;
  return result == 0 ? 0 : 10;
}

TEST(QuitEnd, ClosingTheQuitWindowNeverGivesUpAPhoto) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("ClosingTheQuitWindowGivesUpNothing", 120s), 0);
  const FolderCount left = folder.count();
  EXPECT_EQ(left.photos, 3);
  EXPECT_EQ(left.temporaries, 0);
}

// The frame's centre against the centre of the screen's available area.
QPoint offCentre(const QWidget* w) {
  return w->frameGeometry().center() - w->screen()->availableGeometry().center();
}

// One photo whose write the folder holds; Ctrl+Q: "Saving 1 photo"; the folder goes and
// the write is refused: the window grows to list it, and stays centred.
KV_EXIT_SCENARIO(TheQuitWindowGrowsAboutItsCentre) {
  timing().heartbeatPeriod = 50ms;
  const QString save = FolderAfterTheEnd::inChild(), away = save + "-away";
  apptest::QuitSession session;
  kvtest::HeldFolder held(save.toStdString(), 60s);
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 1)) return 5;
  held.waitHeld();
  if (!held.held()) return 6;
  QPoint savingOff, listingOff;
  int savingHeight = 0, listingHeight = 0;
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* w = quitWindow();
    if (!w) return;
    if (savingHeight == 0) {
      if (!quitMessage().startsWith(QStringLiteral("Saving 1 photo"))) return;
      savingOff = offCentre(w);
      savingHeight = w->frameGeometry().height();
      QDir().rename(save, away);
      held.release();
      return;
    }
    if (!quitMessage().startsWith(QStringLiteral("1 photo could not be saved"))) return;
    look.stop();
    listingOff = offCentre(w);
    listingHeight = w->frameGeometry().height();
    quitNowButton()->click();  // "Quit and Lose It"
  });
  look.start();
  ctrlQ();
  const int result = QApplication::exec();
  QDir().rename(away, save);
  std::fprintf(stderr, "saving: %d px high, %d,%d off centre; listing: %d px high, %d,%d off centre\n", savingHeight,
               savingOff.x(), savingOff.y(), listingHeight, listingOff.x(), listingOff.y());
  if (listingHeight <= savingHeight) return 7;  // it grew
  if (savingOff.manhattanLength() > 2 || listingOff.manhattanLength() > 2) return 8;
  return result == 0 ? 0 : 9;
}

TEST(QuitEnd, TheQuitWindowStaysCentredAsItGrowsToListTheRefusedPhotos) {
  FolderAfterTheEnd folder;
  EXPECT_EQ(kvtest::runExitScenario("TheQuitWindowGrowsAboutItsCentre", 120s), 0);
}

// Entered by the thumbnail task the test holds; read after the end.
std::atomic<int> gTasksHeld{0};

// A photo received while the pane's decode runs on (the test holds it): its thumbnail task
// waits for the display, held there past the end's own wait for tasks. Ctrl+Q with nothing
// left to save: the end wakes that wait, and the task stores the thumbnail, whole, before the
// application's end is over, not after, into the process's exit.
KV_EXIT_SCENARIO(AThumbnailTaskHeldAtTheQuitIsFinishedBeforeTheExit) {
  timing().heartbeatPeriod = 50ms;
  timing().quitWait = 50ms;  // the end's bounded waits run out long before the held task goes on
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  apptest::QuitSession session;
  const DisplayFirst::Scope paneDecoding;  // never done, for this test
  setWholeImageThumbnailTaskHookForTesting([] {
    ++gTasksHeld;
    DisplayFirst::waitForDisplay(60s);
  });
  if (int step = session.connect(save)) return step;
  if (!session.push(1, 1)) return 5;
  if (!kvtest::waitUntil([] { return gTasksHeld >= 1 && ShareComms::instance().photosToSave() == 0; })) return 6;
  const QString thumb = Utilities::cacheFolderPath() + "/IMG_1.JPG.thumb";
  if (QFile::exists(thumb)) return 7;
  bool wholeAtTheEnd = false;
  // After the delegate's own: the end is over when this runs.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { wholeAtTheEnd = !QImage(thumb).isNull(); });
  ctrlQ();
  const int result = QApplication::exec();
  setWholeImageThumbnailTaskHookForTesting(nullptr);
  std::fprintf(stderr, "thumbnail task held: %d; its thumbnail whole at the end: %s\n", gTasksHeld.load(),
               wholeAtTheEnd ? "yes" : "no");
  if (!wholeAtTheEnd) return 8;
  return result == 0 ? 0 : 9;
}

TEST(QuitEnd, NothingTheApplicationStartedRunsIntoTheExit) {
  EXPECT_EQ(kvtest::runExitScenario("AThumbnailTaskHeldAtTheQuitIsFinishedBeforeTheExit", 120s), 0);
}

}  // namespace quit_end_test

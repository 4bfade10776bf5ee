// The end of a quit, in a child process that really ends: a task the application started
// (a thumbnail of a photo received) is finished before the process ends, however long it
// was held.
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

using apptest::connectedTo;
using apptest::ctrlQ;
using apptest::FolderAfterTheEnd;
using apptest::FolderCount;
using apptest::quitMessage;
using apptest::quitNowButton;
using apptest::quitWindow;

bool pushPhotos(devsim::Simulator& sim, uint32_t first, uint32_t last) {
  for (uint32_t id = first; id <= last; ++id)
    if (!apptest::pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)))) return false;
  return true;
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
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  const DisplayFirst::Scope paneDecoding;  // never done, for this test
  setWholeImageThumbnailTaskHookForTesting([] {
    ++gTasksHeld;
    DisplayFirst::waitForDisplay(60s);
  });
  AppDelegate delegate;
  if (int step = connectedTo(delegate)) return step;
  if (!pushPhotos(sim, 1, 1)) return 5;
  if (!kvtest::waitUntil([] { return gTasksHeld == 1 && ShareComms::instance().photosToSave() == 0; })) return 6;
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

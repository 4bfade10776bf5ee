// Ctrl+Q while photos the viewer received are still being saved, in a child process: a
// window stays, counting the photos still to save, the GUI thread goes on, and the
// application ends only once the last photo is in the save folder. "Quit Now" gives the
// rest up only after saying how many.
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

#include "app/app_delegate.h"
#include "app/share_connection_view_controller.h"
#include "app_fixture.h"
#include "app_support.h"
#include "quit_window_support.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "support/held_folder.h"
#include "support/qt_test_support.h"
#include "tools/devsim/simulator.h"

using namespace std::chrono_literals;

namespace quit_saves_test {

using namespace apptest;  // its own, whatever file precedes it in a unity batch

constexpr int kPhotos = 3;

// Connects and pushes kPhotos photos whose saves the held folder keeps; 0 or a step's code.
int sessionWithHeldSaves(AppDelegate& delegate, devsim::Simulator& sim) {
  delegate.applicationDidFinishLaunching();
  if (!kvtest::waitUntil([] { return visibleWindow(kConnectWindow) != nullptr; })) return 3;
  kvtest::waitUntil([] { return !UserDefaults::standardUserDefaults().stringForKey(kDefaultsSaveFolderPath).isEmpty(); });
  QTest::mouseClick(delegate.connectWindowController()->viewController()->oConnectButton.data(), Qt::LeftButton, {},
                    QPoint(5, 5));
  if (!kvtest::waitUntil([] { return visibleWindow(kCameraWindow) != nullptr; })) return 4;
  for (uint32_t id = 1; id <= kPhotos; ++id) pushPhoto(sim, id, qPrintable(QStringLiteral("IMG_%1.JPG").arg(id)));
  QListView* strip = visibleWindow(kCameraWindow)->findChild<QListView*>("oCollectionView");
  if (!kvtest::waitUntil([&] { return strip->model()->rowCount() == kPhotos; })) return 5;
  return 0;
}

// Ctrl+Q with the first save held: the window counts the photos down while the GUI
// thread runs, and the application ends once all are saved.
KV_EXIT_SCENARIO(QuitWaitsForTheSavesInAWindowThatCountsThem) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  kvtest::HeldFolder held(save.toStdString());
  AppDelegate delegate;
  if (int step = sessionWithHeldSaves(delegate, sim)) return step;
  held.waitHeld();
  if (!held.held()) return 6;
  QWidget* camera = visibleWindow(kCameraWindow);
  camera->activateWindow();
  QTest::qWaitForWindowActive(camera);
  int code = 0;
  bool sawWindow = false, guiRan = false;
  QString countWhileHeld;
  // Looks while the save is held: the window with its count, and a posted GUI event runs.
  QTimer look;
  look.setInterval(5);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!quitWindow()) return;
    look.stop();
    sawWindow = held.held();
    countWhileHeld = quitMessage();
    if (const char* dir = std::getenv("KV_TEST_PNG_DIR"))
      quitWindow()->grab().save(QStringLiteral("%1/quit_window_x%2.png").arg(QString::fromLocal8Bit(dir)).arg(qApp->devicePixelRatio()));
    Dispatch::main([&] {
      guiRan = held.held();
      held.release();
    });
  });
  look.start();
  QTest::keySequence(camera, QKeySequence(Qt::CTRL | Qt::Key_Q));
  const int result = QApplication::exec();  // returns once the application has quit
  std::fprintf(stderr, "quit window: %s; count while held: \"%s\"; GUI event ran: %s\n", sawWindow ? "yes" : "no",
               qPrintable(countWhileHeld), guiRan ? "yes" : "no");
  if (!sawWindow) code = 7;
  else if (!countWhileHeld.contains(QStringLiteral("%1 photos").arg(kPhotos))) code = 8;
  else if (!guiRan) code = 9;
  else if (result != 0) code = 10;
  else if (QDir(save).entryList(QDir::Files).size() != kPhotos) code = 11;  // every photo saved
  return code;
}

// "Quit Now" with the saves held: it first says how many photos would be lost, then ends.
KV_EXIT_SCENARIO(QuitNowSaysHowManyBeforeItGivesUp) {
  timing().heartbeatPeriod = 50ms;
  const QString save = kvtest::tempHome() + "/Saved";
  QDir().mkpath(save);
  Utilities::setFolderChooser([save] { return save; });
  devsim::Simulator sim;
  if (!sim.start()) return 2;
  apptest::DeviceOverride device("127.0.0.1:" + std::to_string(sim.port()));
  kvtest::HeldFolder held(save.toStdString());
  AppDelegate delegate;
  if (int step = sessionWithHeldSaves(delegate, sim)) return step;
  held.waitHeld();
  QString asked;
  QTimer press;
  confirmQuitNow(press, asked);
  QTimer::singleShot(0, [&delegate] { delegate.quit(); });
  const int result = QApplication::exec();
  held.release();
  std::fprintf(stderr, "asked: \"%s\"\n", qPrintable(asked));
  if (!asked.contains(QStringLiteral("not saved yet"))) return 7;
  return result == 0 ? 0 : 8;
}

TEST(QuitSaves, CtrlQWaitsForTheSavesInAWindowThatCountsThemDown) {
  EXPECT_EQ(kvtest::runExitScenario("QuitWaitsForTheSavesInAWindowThatCountsThem", 60s), 0);
}

TEST(QuitSaves, QuitNowSaysHowManyPhotosItGivesUp) {
  EXPECT_EQ(kvtest::runExitScenario("QuitNowSaysHowManyBeforeItGivesUp", 60s), 0);
}

}  // namespace quit_saves_test

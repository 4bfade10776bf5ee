#pragma once
// The main window of a share session against the simulator, as the tests that drive it
// need it: a home with a save folder and no earlier session to offer (tests that share a
// process share a home), the cache loaded, a session connected as the connect screen does,
// and all of it undone afterwards.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "support/qt_test_support.h"
#include "tools/devsim/simulator.h"
#include "viewer/camera/share_camera_window_controller.h"
#include "viewer/session/session_list.h"

class WindowSessionTest : public ::testing::Test {
 protected:
  // `saveName` in the temporary home is the save folder.
  void prepareHome(const QString& saveName) {
    timing().heartbeatPeriod = std::chrono::milliseconds(50);
    SessionList::waitForFileWrites();
    QFile::remove(SessionList::sessionFilePath());
    save = kvtest::tempHome() + "/" + saveName;
    ASSERT_TRUE(QDir().mkpath(save));
    UserDefaults::standardUserDefaults().setObject(save, kDefaultsSaveFolderPath);
    Utilities::configureCache();
    ASSERT_TRUE(Utilities::waitForCacheLoad(std::chrono::seconds(30)));
    // A test before may have unloaded the cache behind configureCache's back, which then
    // takes the folders it loaded last for loaded still: loaded here as it loads them.
    if (!cacheIsLoaded()) {
      const QByteArray cache = Utilities::cacheFolderPath().toUtf8(), download = save.toUtf8();
      ASSERT_EQ(cacheLoad(cache.constData(), download.constData()), 1);
      cacheSetDownloadDir(download.constData());
    }
  }

  // A simulator of that generation, connected to as the connect screen does.
  void connectSession(int generation) {
    sim = std::make_unique<devsim::Simulator>(devsim::Simulator::Options{.generation = generation});
    ASSERT_TRUE(sim->start());
    const std::string device = "127.0.0.1:" + std::to_string(sim->port()) + ":" + std::to_string(generation);
    setenv(kDeviceOverrideVariable, device.c_str(), 1);
    ASSERT_EQ(connectRunStep(), ConnectionStatusConnected);
  }

  // Connects, then opens the window.
  void connect(int generation) {
    connectSession(generation);
    if (HasFatalFailure()) return;
    window = ShareCameraWindowController::createAndShowWindow();
    ASSERT_TRUE(window);
  }

  void TearDown() override {
    if (window) window->close();
    kvtest::waitUntil([this] { return window.isNull(); });
    ShareComms::instance().stop();
    linkDisconnect();
    if (sim) sim->stop();
    shareSetMode(ShareModeNone);
    unsetenv(kDeviceOverrideVariable);
  }

  ScopedTiming restore;
  QString save;
  std::unique_ptr<devsim::Simulator> sim;
  QPointer<ShareCameraWindowController> window;
};

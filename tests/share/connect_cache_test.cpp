// The launch after a big day: the cache's load keeps the newest records and lets the others
// go after them. A connect against the simulator waits for the records kept, never for the
// letting go, which goes on behind the session and finishes.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "model/cache_folder.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "ptp/base/timing.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_let_go.h"
#include "ptp/link/link.h"
#include "ptp/link/mailbox.h"
#include "share/connect_run.h"
#include "share/discovery.h"
#include "share/share_comms.h"
#include "share/share_events.h"
#include "tests/ptp/cache/saved_photos.h"
#include "tools/devsim/simulator.h"

namespace connect_cache_test {

// Holds the let go at its first step until released, or for 10 s.
struct LetGoHeld {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false, released = false;
};

TEST(ConnectCache, AConnectWaitsOnlyForTheRecordsTheCacheKeeps) {
  ScopedTiming restore;
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  Paths::setDocumentsDirectory(home.path());
  const std::string cache = Utilities::cacheFolderPath().toStdString(), save = home.path().toStdString() + "/Saved";
  ASSERT_TRUE(QDir().mkpath(Utilities::cacheFolderPath()));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(save)));
  UserDefaults::standardUserDefaults().setObject(QString::fromStdString(save), kDefaultsSaveFolderPath);

  // A day's photos past the bound, each saved; the oldest ten are the ones let go.
  constexpr int kLetGo = 10, kPhotos = int(cacheRecordLimit) + kLetGo;
  ASSERT_TRUE(kvtest::writeSavedPhotos(cache, save, kPhotos, ::time(nullptr) - 20000));
  const auto name = kvtest::savedPhotoName;

  auto held = std::make_shared<LetGoHeld>();
  cacheSetLetGoHook([held](CacheLetGoStep, size_t) {
    std::unique_lock lock(held->mutex);
    if (held->released) return;
    held->held = true;
    held->changed.notify_all();
    held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->released; });
    held->released = true;
  });
  auto release = [held] {
    std::lock_guard lock(held->mutex);
    held->released = true;
    held->changed.notify_all();
  };

  devsim::Simulator sim{devsim::Simulator::Options{.generation = 2}};
  ASSERT_TRUE(sim.start());
  const std::string device = "127.0.0.1:" + std::to_string(sim.port()) + ":2";
  setenv(kDeviceOverrideVariable, device.c_str(), 1);

  Utilities::configureCache();
  const ConnectionStatus status = ConnectionStatus(connectRunStep());
  bool stillHeld = false;
  {
    std::lock_guard lock(held->mutex);
    stillHeld = held->held && !held->released;
  }
  EXPECT_EQ(status, ConnectionStatusConnected);
  EXPECT_TRUE(stillHeld) << "the connect waited for the letting go";
  EXPECT_EQ(cacheCount(), cacheRecordLimit);
  release();

  // The letting go goes on behind the session, and lets the oldest go as a load does.
  EXPECT_TRUE(waitForCacheUpkeep(std::chrono::seconds(60)));
  for (int i = 0; i < kPhotos; ++i) {
    SCOPED_TRACE(name(i));
    EXPECT_EQ(QFile::exists(QString::fromStdString(cache + "/" + name(i) + ".obj")), i >= kLetGo);
    EXPECT_EQ(QFile::exists(QString::fromStdString(cache + "/Retired/" + name(i) + ".gone")), i < kLetGo);
  }

  cacheSetLetGoHook(nullptr);
  unsetenv(kDeviceOverrideVariable);
  ShareComms::instance().stop();
  linkDisconnect();
  sim.stop();
  shareSetMode(ShareModeNone);
  setConnectGeneration(0);
  takeHeldShareShots();
  cacheLoad(nullptr, nullptr);
  UserDefaults::standardUserDefaults().removeObject(kDefaultsSaveFolderPath);
  Paths::setDocumentsDirectory(QString());
}

}  // namespace connect_cache_test

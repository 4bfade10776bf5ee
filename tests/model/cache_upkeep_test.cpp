// What a launch does to the cache after its load (letting records go, the prune) ends with
// the application: the end waits for it to stop, not for all of it, it has lost nothing
// kept and freed no name, and the next launch finishes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "model/cache_folder.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/worker_threads.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_let_go.h"
#include "support/qt_test_support.h"
#include "tests/ptp/cache/saved_photos.h"

namespace cache_upkeep_test {

constexpr const char* kHomeVariable = "KV_TEST_CACHE_UPKEEP_HOME";
constexpr int kLetGo = 40, kPhotos = int(cacheRecordLimit) + kLetGo;
constexpr size_t kBatch = 8;

std::string saveFolder(const QString& home) { return home.toStdString() + "/Saved"; }

// The application's launch, held in its let go until the end has begun; then it ends as
// the application does. Its code: 0 when every worker ended within the end's bound.
KV_EXIT_SCENARIO(QuitWhileTheCacheLetsRecordsGo) {
  const QString home = qEnvironmentVariable(kHomeVariable);
  Paths::setDocumentsDirectory(home);
  UserDefaults::standardUserDefaults().setObject(QString::fromStdString(saveFolder(home)), kDefaultsSaveFolderPath);
  static std::atomic<bool> reached{false};
  cacheSetLetGoBatch(kBatch);
  cacheSetLetGoHook([](CacheLetGoStep step, size_t) {
    if (step != CacheLetGoStep::Retire || reached.exchange(true)) return;
    for (int i = 0; i < 20000 && !Dispatch::ending(); ++i) QThread::msleep(1);
  });
  Utilities::configureCache();
  if (!Utilities::waitForCacheLoad(std::chrono::seconds(30))) return 2;
  for (int i = 0; i < 20000 && !reached; ++i) QThread::msleep(1);
  if (!reached) return 3;
  Dispatch::beginEnd();
  return WorkerThreads::endAll(std::chrono::seconds(5), std::chrono::seconds(20)) ? 0 : 4;
}

TEST(CacheUpkeep, TheEndStopsTheLettingGoAndTheNextLaunchFinishesIt) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const std::string cache = home.path().toStdString() + "/Cache", save = saveFolder(home.path());
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(cache)));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(save)));
  ASSERT_TRUE(kvtest::writeSavedPhotos(cache, save, kPhotos, ::time(nullptr) - 20000));
  setenv(kHomeVariable, home.path().toLocal8Bit().constData(), 1);
  EXPECT_EQ(kvtest::runExitScenario("QuitWhileTheCacheLetsRecordsGo", std::chrono::seconds(60)), 0);
  unsetenv(kHomeVariable);

  auto there = [&](const std::string& file) { return QFile::exists(QString::fromStdString(cache + "/" + file)); };
  auto text = [&](const std::string& file) {
    QFile f(QString::fromStdString(cache + "/" + file));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(none)");
  };
  // Stopped at the quit: nothing kept is touched, no name let go without its retired file,
  // and the work not done is left on disk for the next launch.
  int recordsLeft = 0;
  for (int i = 0; i < kPhotos; ++i) {
    const std::string name = kvtest::savedPhotoName(i);
    SCOPED_TRACE(name);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(save + "/" + name)));
    if (i >= kLetGo) {
      EXPECT_TRUE(there(name + ".obj") && there(name + ".saved") && there(name + ".thumb"));
    } else if (there(name + ".obj")) {
      ++recordsLeft;
    } else {
      EXPECT_EQ(text("Retired/" + name + ".gone"), kvtest::savedPhotoOwned(i));
    }
  }
  EXPECT_GE(recordsLeft, kLetGo - int(kBatch)) << "the end waited for the whole letting go";

  // The next launch lets the rest go.
  ASSERT_EQ(cacheLoad(cache.c_str(), save.c_str()), 1);
  EXPECT_EQ(cacheCount(), cacheRecordLimit);
  for (int i = 0; i < kLetGo; ++i) {
    const std::string name = kvtest::savedPhotoName(i);
    SCOPED_TRACE(name);
    EXPECT_FALSE(there(name + ".obj") || there(name + ".saved") || there(name + ".thumb"));
    EXPECT_EQ(text("Retired/" + name + ".gone"), kvtest::savedPhotoOwned(i));
  }
  cacheLoad(nullptr, nullptr);
}

}  // namespace cache_upkeep_test

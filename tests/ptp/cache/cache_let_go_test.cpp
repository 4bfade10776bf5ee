// A launch's load past the bound keeps the newest records at once and lets the others go
// after, in batches. Killed at any step of that, it has lost no kept record and freed no
// stem whose retired file (with the names of its saved files) is not there, and the next
// launch finishes the work.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include "ptp/cache/cache_let_go.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/saved_photos.h"

namespace cache_let_go_test {

class CacheLetGoTest : public CacheTest {
 protected:
  void TearDown() override {
    cacheSetLetGoHook(nullptr);
    cacheSetLetGoBatch(0);
    CacheTest::TearDown();
  }

  static std::string name(int i) { return kvtest::savedPhotoName(i); }
  static std::string owned(int i) { return kvtest::savedPhotoOwned(i); }

  // Where a photo let go keeps its retired stem: the retired stems' folder, never beside the
  // records, which the load lists.
  std::string retired(int i) const { return cache + "/Retired/" + name(i) + ".gone"; }

  void populate(int n) { ASSERT_TRUE(kvtest::writeSavedPhotos(cache, download, n, ::time(nullptr) - 20000)); }

  // At any moment: every kept record whole, every photo's saved file there, and each photo
  // let go either still a record or a retired stem that keeps its saved name.
  void expectNothingLost(int n, int keptFrom) {
    for (int i = 0; i < n; ++i) {
      const std::string stem = cache + "/" + name(i);
      SCOPED_TRACE(name(i));
      EXPECT_EQ(readText(download + "/" + name(i)), "photo");
      if (i >= keptFrom) {
        EXPECT_TRUE(exists(stem + ".obj"));
        EXPECT_EQ(readText(stem + ".saved"), owned(i));
        EXPECT_EQ(readText(stem + ".thumb"), "thumb");
        EXPECT_FALSE(exists(stem + ".gone"));
        EXPECT_FALSE(exists(retired(i)));
      } else if (!exists(stem + ".obj")) {
        EXPECT_EQ(readText(retired(i)), owned(i)) << "a stem let go without its retired file";
      }
    }
  }

  // Once the work is done: the kept records in the table and on disk, every other one a
  // retired stem holding its saved name once, and none of its cache files left.
  void expectFinished(int n, int keptFrom) {
    expectNothingLost(n, keptFrom);
    EXPECT_EQ(cacheCount(), size_t(n - keptFrom));
    std::set<std::string> names;
    for (auto r = cacheFirst(); r; r = cacheNext()) names.insert(r->fileName);
    for (int i = 0; i < n; ++i) {
      const std::string stem = cache + "/" + name(i);
      SCOPED_TRACE(name(i));
      EXPECT_EQ(names.count(name(i)), i >= keptFrom ? 1u : 0u);
      if (i >= keptFrom) continue;
      for (const char* suffix : {".obj", ".saved", ".thumb", ".gone"}) EXPECT_FALSE(exists(stem + suffix)) << suffix;
    }
  }
};

// A launch in a process of its own, killed just before the `nth` time (from 1) its let go
// comes to `step`.
class KilledLaunch {
 public:
  KilledLaunch(const std::string& cache, const std::string& download, CacheLetGoStep step, int nth) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    // No thread of the save queue's holds a lock the child would need.
    if (!cacheWaitForSaves(std::chrono::seconds(30))) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      int seen = 0;
      cacheSetLetGoHook([&, out = ready[1]](CacheLetGoStep s, size_t) {
        if (s != step || ++seen != nth) return;
        const char c = 'k';
        if (::write(out, &c, 1) != 1) ::_exit(2);
        for (;;) ::pause();
      });
      cacheSetLetGoBatch(8);
      cacheLoad(cache.c_str(), download.c_str());
      ::_exit(1);  // the step was never reached
    }
    ::close(ready[1]);
    char c = 0;
    ssize_t got;
    do got = ::read(ready[0], &c, 1);
    while (got < 0 && errno == EINTR);
    reached_ = got == 1;
    ::close(ready[0]);
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  bool reached() const { return pid_ > 0 && reached_; }

 private:
  pid_t pid_ = -1;
  bool reached_ = false;
};

TEST_F(CacheLetGoTest, ALaunchKilledWhileLettingGoLosesNothingAndTheNextFinishesTheWork) {
  // 20 records past the bound: batches of 8, 8 and 4.
  constexpr int kLetGo = 20, kRecords = int(cacheRecordLimit) + kLetGo;
  struct Case {
    const char* what;
    CacheLetGoStep step;
    int nth;
  } cases[] = {
      {"before the first retired stem", CacheLetGoStep::Retire, 1},
      {"halfway through a batch's retired stems", CacheLetGoStep::Retire, 5},
      {"at the first batch's sync", CacheLetGoStep::Sync, 1},
      {"halfway through removing the first batch", CacheLetGoStep::Remove, 4},
      {"halfway through the second batch's retired stems", CacheLetGoStep::Retire, 12},
      {"halfway through removing the second batch", CacheLetGoStep::Remove, 13},
      {"at the last batch's sync", CacheLetGoStep::Sync, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(populate(kRecords));
    {
      const KilledLaunch launch(cache, download, c.step, c.nth);
      ASSERT_TRUE(launch.reached());
    }
    ASSERT_NO_FATAL_FAILURE(expectNothingLost(kRecords, kLetGo));
    // The next launch, and the one after: the same records kept, the rest let go once.
    load();
    ASSERT_NO_FATAL_FAILURE(expectFinished(kRecords, kLetGo));
    load();
    ASSERT_NO_FATAL_FAILURE(expectFinished(kRecords, kLetGo));
    unloadAndEmpty();
  }
}

// A session loaded while the let go has not reached a photo yet tells that photo's saved
// file, as it does once the photo is let go; a photo the cache keeps is told by its entry.
TEST_F(CacheLetGoTest, APhotoWaitingToBeLetGoStillTellsItsSavedFile) {
  constexpr int kLetGo = 3;
  ASSERT_NO_FATAL_FAILURE(populate(int(cacheRecordLimit) + kLetGo));
  CacheLetGo letGo;
  ASSERT_EQ(cacheLoadKeeping(cache.c_str(), download.c_str(), std::nullopt, letGo), 1);
  ASSERT_EQ(letGo.records.size(), size_t(kLetGo));
  auto row = [](int i) { return record(name(i), uint32_t(i + 1), 1700000000 + uint64_t(i)); };
  for (const bool letGone : {false, true}) {
    SCOPED_TRACE(letGone ? "let go" : "waiting to be let go");
    for (int i = 0; i < kLetGo; ++i)
      EXPECT_EQ(cacheSavedFilesLetGo(row(i)), std::vector<std::string>{download + "//" + name(i)}) << name(i);
    EXPECT_TRUE(cacheSavedFilesLetGo(row(kLetGo)).empty());
    if (!letGone) {
      ASSERT_TRUE(cacheLetGo(letGo));
    }
  }
}

}  // namespace cache_let_go_test

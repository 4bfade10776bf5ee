// A load of the cache while it is in use: the save folder changed during a session while
// the pane and the strip read the cache and the share session stores into it. The load's
// reads are held by the file system (a folder on a slow disk), not by a hook of the cache.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/held_opens.h"

using kvtest::HeldOpens;
using namespace std::chrono_literals;

namespace {

class CacheReloadTest : public CacheTest {
 protected:
  // Runs fn on a thread of its own; done() tells whether it has returned.
  class Call {
   public:
    explicit Call(std::function<void()> fn)
        : thread_([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex_);
            done_ = true;
            changed_.notify_all();
          }) {}
    ~Call() { thread_.join(); }
    bool waitDone(std::chrono::milliseconds bound) {
      std::unique_lock lock(mutex_);
      return changed_.wait_for(lock, bound, [this] { return done_; });
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    std::thread thread_;
  };

  // A record file accessed at `accessed` (modified before, so a read leaves the time).
  void writeRecordFile(const PtpObjectInfoStruct& r, time_t accessed) {
    const std::string path = cache + "/" + r.fileName + ".obj";
    writeBytes(path, &r, sizeof r);
    timespec times[2] = {{accessed, 0}, {accessed - 100000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

// The pane and the strip read the cache on the GUI thread: records, paths, thumbnails and
// the walk of the list answer from the table of before while a load's pass over the folder
// is held, and from the loaded one after it.
TEST_F(CacheReloadTest, ReadersNeverWaitForALoad) {
  load();
  const PtpObjectInfoStruct shown = record("SHOWN.JPG", 1);
  ASSERT_TRUE(cacheStoreObject(shown, bytes("shown photo")));
  ASSERT_EQ(cacheStoreThumb(shown, bytes("shown thumb")), 1);
  // A record the next load finds on disk.
  writeRecordFile(record("LATER.JPG", 2), ::time(nullptr));
  const std::string moved = root + "/d2";  // the save folder the user picks meanwhile
  std::filesystem::create_directory(moved);

  HeldOpens slow(cache);
  if (!slow.available()) GTEST_SKIP() << "the file system's open permission events need root";
  Call loader([&] { EXPECT_EQ(cacheLoad(cache.c_str(), moved.c_str()), 1); });
  ASSERT_TRUE(slow.waitHeld()) << "the load never opened a record";

  std::atomic<bool> readerSawTheTableOfBefore{false};
  {
    Call reader([&] {
      PtpObjectInfoStruct got{};
      bool ok = cacheIsLoaded() && cacheCount() == 1 && cacheGetRecord(shown, &got) == 1 &&
                cacheObjectPath(shown) == download + "//SHOWN.JPG" &&
                cacheBestImagePath(shown, true) == download + "//SHOWN.JPG";
      PtpObjectInfoStruct thumbOf = shown;
      std::vector<uint8_t> out;
      ok = ok && cacheReadThumb(thumbOf, out) == 1 && std::string(out.begin(), out.end()) == "shown thumb";
      size_t walked = 0;
      for (auto e = cacheFirst(); e; e = cacheNext()) ++walked;
      readerSawTheTableOfBefore = ok && walked == 1;
    });
    // Bounded only for the failure: a reader that waits for the load waits until release.
    EXPECT_TRUE(reader.waitDone(5s)) << "a reader waited for the load's pass over the folder";
    EXPECT_TRUE(slow.held());
    slow.release();
  }
  EXPECT_TRUE(readerSawTheTableOfBefore);
  ASSERT_TRUE(loader.waitDone(30s));

  PtpObjectInfoStruct got{};
  EXPECT_EQ(cacheGetRecord(record("LATER.JPG", 2), &got), 1);
  EXPECT_EQ(cacheCount(), 2u);
  std::vector<uint8_t> out;
  PtpObjectInfoStruct thumbOf = shown;
  EXPECT_EQ(cacheReadThumb(thumbOf, out), 1);
}

// What is stored or deleted while a load's pass is held is what the cache holds after the
// swap, also where the load trims the folder to its limit: a new object, a record the trim
// would have dropped stored again, and a deleted one.
TEST_F(CacheReloadTest, StoresAndDeletesDuringALoadSurviveTheSwapAndTheTrim) {
  const time_t now = ::time(nullptr);
  // cacheRecordLimit + 2 records: the two oldest are over the limit.
  const PtpObjectInfoStruct oldest = record("OLD_A.JPG", 0xFFFFFFFF), older = record("OLD_B.JPG", 0xFFFFFFFF);
  writeRecordFile(oldest, now - 50000);
  writeRecordFile(older, now - 40000);
  for (size_t i = 0; i < cacheRecordLimit; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04zu.JPG", i);
    writeRecordFile(record(name, uint32_t(100 + i)), now - 20000 + time_t(i));
  }
  const PtpObjectInfoStruct gone = record("IMG_2000.JPG", 2100);
  const PtpObjectInfoStruct fresh = record("NEW.JPG", 9000);
  load();
  ASSERT_EQ(cacheCount(), cacheRecordLimit);
  ASSERT_FALSE(exists(cache + "/OLD_A.JPG.obj"));
  // The two old records come back, so the next load trims them again.
  writeRecordFile(oldest, now - 50000);
  writeRecordFile(older, now - 40000);

  HeldOpens slow(cache);
  if (!slow.available()) GTEST_SKIP() << "the file system's open permission events need root";
  Call loader([&] { EXPECT_EQ(cacheLoad(cache.c_str(), download.c_str()), 1); });
  ASSERT_TRUE(slow.waitHeld()) << "the load never opened a record";
  {
    Call storeNew([&] {
      EXPECT_EQ(cacheStoreRecord(fresh), 1);
      EXPECT_TRUE(cacheStoreObject(fresh, bytes("new photo")));
      EXPECT_EQ(cacheStoreThumb(fresh, bytes("new thumb")), 1);
    });
    Call storeOld([&] {
      EXPECT_EQ(cacheStoreRecord(oldest), 1);
      EXPECT_EQ(cacheStoreThumb(oldest, bytes("old thumb")), 1);
    });
    Call remove([&] { EXPECT_EQ(cacheDelete(gone), 1); });
    // Given the chance to land inside the pass (no order between them is asserted).
    storeNew.waitDone(50ms);
    slow.release();
    ASSERT_TRUE(loader.waitDone(30s));
  }

  auto has = [](const PtpObjectInfoStruct& r) {
    PtpObjectInfoStruct got{};
    return cacheGetRecord(r, &got) == 1;
  };
  auto thumbOf = [](PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    return cacheReadThumb(r, out) == 1 ? std::string(out.begin(), out.end()) : std::string();
  };
  EXPECT_TRUE(has(fresh));
  EXPECT_EQ(cacheObjectPath(fresh), download + "//NEW.JPG");
  EXPECT_EQ(thumbOf(fresh), "new thumb");
  EXPECT_TRUE(has(oldest));
  EXPECT_EQ(thumbOf(oldest), "old thumb");
  // Its stem was retired when the first load let it go (a row may name it): stored again,
  // it is in the folder under a stem of its own.
  EXPECT_TRUE(exists(cache + "/OLD_A.JPG%o2.obj"));
  EXPECT_FALSE(exists(cache + "/OLD_A.JPG.obj"));
  EXPECT_FALSE(has(older));  // trimmed, as the load does
  EXPECT_FALSE(exists(cache + "/OLD_B.JPG.obj"));
  EXPECT_FALSE(has(gone));
  EXPECT_FALSE(exists(cache + "/IMG_2000.JPG.obj"));
  EXPECT_EQ(cacheCount(), cacheRecordLimit - 1 + 2);

  // And the folder says the same to the next load.
  load();
  EXPECT_TRUE(has(fresh));
  EXPECT_TRUE(has(oldest));
  EXPECT_FALSE(has(gone));
}

}  // namespace

// The save queue: saves in the order queued (names given in that order), a photo waiting
// for its save read from memory, other stores going on while a save's write is held, and
// the saves not begun given up with their owners told.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ptp/base/filetypes.h"
#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace cache_save_queue_test {

using CacheSaveQueueTest = CacheTest;

// Holds every write into the download folder before its rename until released.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Installs a Hold over every write into `folder`.
std::shared_ptr<Hold> holdWritesInto(const std::string& folder) {
  auto hold = std::make_shared<Hold>();
  cacheSetBeforeRenameHook([hold, prefix = folder + "/"](const std::string& temp) {
    if (temp.rfind(prefix, 0) != 0) return true;
    std::unique_lock lock(hold->mutex);
    ++hold->held;
    hold->changed.notify_all();
    hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->released; });
    return true;
  });
  return hold;
}

CacheSave saveOf(const PtpObjectInfoStruct& record, const std::string& text, std::vector<std::string>* doneLog = nullptr,
                 std::mutex* logMutex = nullptr) {
  auto bytes = std::make_shared<std::string>(text);
  CacheSave s;
  s.record = record;
  s.bytes = {reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()};
  s.keeper = bytes;
  if (doneLog)
    s.done = [doneLog, logMutex, text](bool saved, const PtpObjectInfoStruct&) {
      std::lock_guard lock(*logMutex);
      doneLog->push_back((saved ? "saved " : "lost ") + text);
    };
  return s;
}

TEST_F(CacheSaveQueueTest, SavesInOrderReadFromMemoryMeanwhileAndNeverHoldOtherStores) {
  load();
  auto hold = holdWritesInto(download);
  // Three photos of one name (a reset counter): named in the order queued.
  const PtpObjectInfoStruct a = record("IMG_1.JPG", 1, 1000), b = record("IMG_1.JPG", 1, 2000),
                            c = record("IMG_1.JPG", 1, 3000);
  for (const auto* r : {&a, &b, &c}) ASSERT_EQ(cacheStoreRecord(*r), 1);
  std::vector<std::string> log;
  std::mutex logMutex;
  cacheQueueSave(saveOf(a, "photo a", &log, &logMutex));
  cacheQueueSave(saveOf(b, "photo b", &log, &logMutex));
  cacheQueueSave(saveOf(c, "photo c", &log, &logMutex));
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->held == 1; }));
  }
  EXPECT_EQ(cacheSavesPending(), 3u);
  // While the first write is held: each photo reads its own bytes from memory, and a
  // thumbnail and a record are stored at once.
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadObject(b, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "photo b");
  ASSERT_EQ(cacheReadObject(a, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "photo a");
  const PtpObjectInfoStruct d = record("IMG_4.JPG", 4, 4000);
  EXPECT_EQ(cacheStoreRecord(d), 1);
  EXPECT_EQ(cacheStoreThumb(d, bytes("thumb d")), 1);
  EXPECT_FALSE(cacheWaitForSaves(std::chrono::milliseconds(0)));

  hold->release();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheSavesPending(), 0u);
  EXPECT_EQ(readText(download + "/IMG_1.JPG"), "photo a");
  EXPECT_EQ(readText(download + "/IMG_1_2.JPG"), "photo b");
  EXPECT_EQ(readText(download + "/IMG_1_3.JPG"), "photo c");
  EXPECT_EQ(log, (std::vector<std::string>{"saved photo a", "saved photo b", "saved photo c"}));
  ASSERT_EQ(cacheReadObject(c, out), 1);  // now from its file
  EXPECT_EQ(std::string(out.begin(), out.end()), "photo c");
}

TEST_F(CacheSaveQueueTest, GivingUpTellsTheSavesNotBegunAndTheOneInHandFinishes) {
  load();
  auto hold = holdWritesInto(download);
  std::vector<std::string> log;
  std::mutex logMutex;
  const PtpObjectInfoStruct a = record("A.JPG", 1), b = record("B.JPG", 2), c = record("C.JPG", 3);
  cacheQueueSave(saveOf(a, "a", &log, &logMutex));
  cacheQueueSave(saveOf(b, "b", &log, &logMutex));
  cacheQueueSave(saveOf(c, "c", &log, &logMutex));
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->held == 1; }));
  }
  EXPECT_EQ(cacheAbandonSaves(), 2u);
  EXPECT_EQ(cacheSavesPending(), 1u);
  hold->release();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"lost b", "lost c", "saved a"}));
  EXPECT_EQ(list(download), (std::set<std::string>{"A.JPG"}));
  std::vector<uint8_t> out;
  EXPECT_EQ(cacheReadObject(b, out), 0);
}

// A raw's preview had while the raw's own save waits (a click on a raw just pushed, onto a
// slow folder) is stored after the raw, beside the name the raw is saved under; it is read
// from memory meanwhile and never counted as a photo to save. Refused, it is let go: its
// raw, held, is the one photo counted.
TEST_F(CacheSaveQueueTest, APreviewHadWhileItsRawWaitsGoesBesideTheNameTheRawGets) {
  load();
  auto rawRecord = [](uint64_t date) {
    PtpObjectInfoStruct r = record("IMG_5.CR2", 5, date);
    r.objectFormat = kFormatCr2;
    return r;
  };
  // An earlier raw of the name (a restarted device) keeps the plain name.
  const PtpObjectInfoStruct earlier = rawRecord(1000), raw = rawRecord(2000);
  ASSERT_EQ(cacheStoreRecord(earlier), 1);
  ASSERT_TRUE(cacheStoreObject(earlier, bytes("earlier raw")));
  auto hold = holdWritesInto(download);
  ASSERT_EQ(cacheStoreRecord(raw), 1);
  cacheQueueSave(saveOf(raw, "raw"));
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->held == 1; }));
  }
  EXPECT_FALSE(cacheStoreExtractedJpeg(raw, nullptr, bytes("preview")));  // behind the raw
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadExtractedJpeg(raw, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "preview");
  EXPECT_EQ(cacheReadExtractedJpeg(earlier, out), 0);
  EXPECT_EQ(cacheSavesPending(), 1u);
  EXPECT_EQ(cacheSavesWaiting(), 0u);
  hold->release();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(list(download), (std::set<std::string>{"IMG_5.CR2", "IMG_5_2.CR2", "IMG_5_2.CR2.ext.jpg"}));
  EXPECT_EQ(readText(download + "/IMG_5_2.CR2.ext.jpg"), "preview");
  ASSERT_EQ(cacheReadExtractedJpeg(raw, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "preview");

  // The raw pushed again waits behind another photo: it has its saved name already, and
  // a preview had now is stored at once beside it.
  hold = holdWritesInto(download);
  const PtpObjectInfoStruct other = record("IMG_6.JPG", 6, 5000);
  ASSERT_EQ(cacheStoreRecord(other), 1);
  cacheQueueSave(saveOf(other, "other"));
  cacheQueueSave(saveOf(raw, "raw"));
  {
    std::unique_lock lock(hold->mutex);
    ASSERT_TRUE(hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->held == 1; }));
  }
  std::thread release([hold] {
    std::unique_lock lock(hold->mutex);
    hold->changed.wait_for(lock, std::chrono::seconds(30), [&] { return hold->held == 2; });
    lock.unlock();
    hold->release();
  });
  EXPECT_EQ(cacheStoreExtractedJpeg(raw, nullptr, bytes("preview")).value_or(""), download + "//IMG_5_2.CR2.ext.jpg");
  release.join();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(readText(download + "/IMG_5_2.CR2.ext.jpg"), "preview");

  // The folder gone: the raw is refused and held, its preview let go, also when the folder
  // is back by the preview's turn (the raw, still held, has no saved name to be beside).
  cacheSetBeforeRenameHook(nullptr);
  const PtpObjectInfoStruct third = rawRecord(3000);
  ASSERT_EQ(cacheStoreRecord(third), 1);
  std::filesystem::remove_all(download);
  cacheQueueSave(saveOf(third, "third raw"));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  for (bool folderBack : {false, true}) {
    if (folderBack) std::filesystem::create_directory(download);
    EXPECT_FALSE(cacheStoreExtractedJpeg(third, nullptr, bytes("third preview")));
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
    EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"IMG_5.CR2"}));
    EXPECT_EQ(cacheReadExtractedJpeg(third, out), 0);
  }
  EXPECT_TRUE(list(download).empty());
  EXPECT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  // The earlier raws' files went with the folder: their names are free again.
  EXPECT_EQ(list(download), (std::set<std::string>{"IMG_5.CR2"}));
}

}  // namespace cache_save_queue_test

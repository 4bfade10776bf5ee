#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/ptp/cache/cache_fixture.h"
#include "tests/support/held_folder.h"

using kvtest::HeldFolder;

namespace {

using CacheThreadsTest = CacheTest;

// Share-session, command and main threads use the cache at once: every answer is a copy,
// so an entry deleted by one thread never leaves another holding freed memory.
TEST_F(CacheThreadsTest, ConcurrentStoresReadsDeletesAndWalks) {
  load();
  auto work = [&](int seed) {
    for (int i = 0; i < 150; ++i) {
      PtpObjectInfoStruct r = record("IMG_" + std::to_string((i * 7 + seed) % 12) + ".JPG", uint32_t(i % 12),
                                     uint64_t(1 + (i + seed) % 3));
      std::vector<uint8_t> out;
      switch ((i + seed) % 6) {
        case 0: cacheStoreRecord(r); break;
        case 1: cacheStoreThumb(r, bytes("thumb")); break;
        case 2: cacheReadThumb(r, out); break;
        case 3: cacheStoreObject(r, bytes("object")); break;
        case 4: cacheDelete(r); break;
        case 5:
          for (auto e = cacheFirst(); e; e = cacheNext()) {
            EXPECT_LE(std::strlen(e->fileName), 255u);
          }
          if (auto p = cacheBestImagePath(r, true)) {
            EXPECT_FALSE(p->empty());
          }
          break;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
  for (auto& t : threads) t.join();
  EXPECT_EQ(list(root), (std::set<std::string>{"c", "d"}));
}


// A store whose saved file is still being written holds off other stores, never a reader:
// paths, records, thumbnails and the walk of the list answer at once.
TEST_F(CacheThreadsTest, ReadersNeverWaitForAFileBeingWritten) {
  load();
  const PtpObjectInfoStruct shown = record("SHOWN.JPG", 1), next = record("NEXT.JPG", 2);
  ASSERT_TRUE(cacheStoreObject(shown, bytes("shown photo")));
  ASSERT_EQ(cacheStoreThumb(shown, bytes("shown thumb")), 1);

  bool readWhileHeld = false;
  {
    HeldFolder slow(download);
    std::thread writer([&] { EXPECT_TRUE(cacheStoreObject(next, bytes("next photo"))); });
    slow.waitHeld();
    ASSERT_TRUE(slow.held());
    EXPECT_EQ(cacheObjectPath(shown), download + "//SHOWN.JPG");
    EXPECT_EQ(cacheBestImagePath(shown, true), download + "//SHOWN.JPG");
    PtpObjectInfoStruct got{};
    EXPECT_EQ(cacheGetRecord(shown, &got), 1);
    EXPECT_TRUE(cacheFind(next, false));  // its record is in the list before its photo is whole
    EXPECT_FALSE(cacheObjectPath(next));  // and its photo not yet
    PtpObjectInfoStruct thumbOf = shown;
    std::vector<uint8_t> out;
    EXPECT_EQ(cacheReadThumb(thumbOf, out), 1);
    EXPECT_EQ(std::string(out.begin(), out.end()), "shown thumb");
    EXPECT_EQ(cacheReadObject(shown, out), 1);
    size_t walked = 0;
    for (auto e = cacheFirst(); e; e = cacheNext()) ++walked;
    EXPECT_EQ(walked, 2u);
    readWhileHeld = slow.held();
    slow.release();
    writer.join();
  }
  EXPECT_TRUE(readWhileHeld) << "a reader waited for the write";
  EXPECT_EQ(readText(download + "/NEXT.JPG"), "next photo");
  EXPECT_EQ(cacheObjectPath(next), download + "//NEXT.JPG");
}

// Stores while another is still writing: numbered names from the one counter, and bytes
// stored again under one record while its file is being written wait for that write, then
// go beside it: each take keeps its own file, and the record reads the latest.
TEST_F(CacheThreadsTest, StoresDuringAWriteLoseAndMisfileNothing) {
  load();
  ASSERT_EQ(cacheSetDownloadNaming("KV", false), 1);
  const PtpObjectInfoStruct first = record("IMG_1.JPG", 1), second = record("IMG_2.JPG", 2);
  const PtpObjectInfoStruct again = record("IMG_9.JPG", 9);
  auto storeWhileHeld = [&](const PtpObjectInfoStruct& a, const char* aBytes, const PtpObjectInfoStruct& b,
                            const char* bBytes) {
    HeldFolder slow(download);
    std::thread one([&] { EXPECT_TRUE(cacheStoreObject(a, bytes(aBytes))); });
    slow.waitHeld();
    std::thread two([&] { EXPECT_TRUE(cacheStoreObject(b, bytes(bBytes))); });
    slow.release();
    one.join();
    two.join();
  };
  storeWhileHeld(first, "first photo", second, "second photo");
  EXPECT_EQ(cacheObjectPath(first), download + "//KV_1.JPG");
  EXPECT_EQ(cacheObjectPath(second), download + "//KV_2.JPG");
  EXPECT_EQ(readText(download + "/KV_1.JPG"), "first photo");
  EXPECT_EQ(readText(download + "/KV_2.JPG"), "second photo");
  EXPECT_EQ(cacheDownloadCounter(), 3u);

  ASSERT_EQ(cacheSetDownloadNaming("", false), 1);
  ASSERT_TRUE(cacheStoreObject(again, bytes("take 1")));
  storeWhileHeld(again, "take 2", again, "take 3");
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadObject(again, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "take 3");
  EXPECT_EQ(list(download), (std::set<std::string>{"KV_1.JPG", "KV_2.JPG", "IMG_9.JPG", "IMG_9_2.JPG", "IMG_9_3.JPG"}));
  EXPECT_EQ(readText(download + "/IMG_9.JPG"), "take 1");
  EXPECT_EQ(readText(download + "/IMG_9_2.JPG"), "take 2");
  EXPECT_EQ(readText(download + "/IMG_9_3.JPG"), "take 3");
}

}  // namespace

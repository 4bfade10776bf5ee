// Saves the save folder refused: their bytes stay held, a try once the folder is back saves
// them in their order under the names any save gets ("_2" when a name is taken, nothing
// replaced), giving them up lets them go, and held ones never make a new save wait: the
// oldest make room and are counted as lost.
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace cache_refused_saves_test {

class CacheRefusedSavesTest : public CacheTest {
 protected:
  void TearDown() override {
    cacheGiveUpRefusedSaves();
    CacheTest::TearDown();
  }

  // A save of `text` whose outcomes are logged.
  CacheSave saveOf(const PtpObjectInfoStruct& r, const std::string& text) {
    auto kept = std::make_shared<std::string>(text);
    CacheSave s;
    s.record = r;
    s.bytes = {reinterpret_cast<const uint8_t*>(kept->data()), kept->size()};
    s.keeper = kept;
    s.done = [this, text](bool saved, const PtpObjectInfoStruct&) {
      std::lock_guard lock(logMutex);
      log.push_back((saved ? "saved " : "refused ") + text);
    };
    return s;
  }

  std::mutex logMutex;
  std::vector<std::string> log;
};

TEST_F(CacheRefusedSavesTest, RefusedPhotosAreHeldAndATryOnceTheFolderIsBackSavesThemInOrderUnderFreeNames) {
  load();
  // Three photos of one name (a reset counter) and one of another; the folder goes away.
  const PtpObjectInfoStruct a = record("IMG_1.JPG", 1, 1000), b = record("IMG_1.JPG", 1, 2000),
                            c = record("IMG_1.JPG", 1, 3000), d = record("IMG_2.JPG", 2, 4000);
  for (const auto* r : {&a, &b, &c, &d}) ASSERT_EQ(cacheStoreRecord(*r), 1);
  std::filesystem::remove_all(download);
  for (auto [r, text] : {std::pair{&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}}) cacheQueueSave(saveOf(*r, text));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(log, (std::vector<std::string>{"refused a", "refused b", "refused c", "refused d"}));
  EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"IMG_1.JPG", "IMG_1.JPG", "IMG_1.JPG", "IMG_2.JPG"}));
  EXPECT_EQ(cacheSavesPending(), 0u);
  // Held, each photo still opens from memory.
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadObject(b, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "b");

  // A try while the folder is still missing refuses them again, and keeps them.
  EXPECT_EQ(cacheRetryRefusedSaves(), 4u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheRefusedSaves().size(), 4u);

  // The folder is back with another file where the second photo's name would go.
  std::filesystem::create_directory(download);
  writeText(download + "/IMG_2.JPG", "someone else's");
  log.clear();
  EXPECT_EQ(cacheRetryRefusedSaves(), 4u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(log, (std::vector<std::string>{"saved a", "saved b", "saved c", "saved d"}));
  EXPECT_TRUE(cacheRefusedSaves().empty());
  EXPECT_EQ(readText(download + "/IMG_1.JPG"), "a");
  EXPECT_EQ(readText(download + "/IMG_1_2.JPG"), "b");
  EXPECT_EQ(readText(download + "/IMG_1_3.JPG"), "c");
  EXPECT_EQ(readText(download + "/IMG_2.JPG"), "someone else's");
  EXPECT_EQ(readText(download + "/IMG_2_2.JPG"), "d");
  EXPECT_EQ(list(download).size(), 5u);
}

TEST_F(CacheRefusedSavesTest, GivenUpTheyAreGoneAndHeldOnesNeverMakeANewSaveWait) {
  load();
  ASSERT_EQ(cacheStoreRecord(record("GONE.JPG", 9)), 1);
  std::filesystem::remove_all(download);
  cacheQueueSave(saveOf(record("GONE.JPG", 9), "gone"));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheGiveUpRefusedSaves(), 1u);
  EXPECT_TRUE(cacheRefusedSaves().empty());
  std::vector<uint8_t> out;
  EXPECT_EQ(cacheReadObject(record("GONE.JPG", 9), out), 0);

  // Four refused photos of a quarter of the bound each fill it (one buffer behind them all,
  // so the test holds it once); a fifth save then goes at once, the oldest held one given up
  // for its room and counted as lost.
  const size_t quarter = kCacheSaveQueueMaxBytes / 4;
  auto big = std::make_shared<std::vector<uint8_t>>(quarter, 0x5A);
  const size_t lostBefore = cacheRefusedSavesLost();
  for (int i = 1; i <= 4; ++i) {
    CacheSave s;
    s.record = record("BIG_" + std::to_string(i) + ".JPG", uint32_t(10 + i));
    s.bytes = *big;
    s.keeper = big;
    cacheQueueSave(std::move(s));
  }
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(60)));
  ASSERT_EQ(cacheRefusedSaves().size(), 4u);
  cacheQueueSave(saveOf(record("SMALL.JPG", 20), "small"));  // would wait forever if held ones counted
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheRefusedSavesLost(), lostBefore + 1);
  EXPECT_EQ(cacheRefusedSaves(),
            (std::vector<std::string>{"BIG_2.JPG", "BIG_3.JPG", "BIG_4.JPG", "SMALL.JPG"}));
}

}  // namespace cache_refused_saves_test

// A click on a photo the save folder does not hold, while that folder answers nothing (a
// share out of reach) and a save waits in it: the device's bytes are handed out at once,
// whether the save queue has room or is at its bound, and read from memory until the folder
// answers; then the photo is saved with its own bytes.
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ptp/base/filetypes.h"
#include "ptp/base/local_name.h"
#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/fetch_fixture.h"
#include "tests/support/hung_folder.h"

namespace fetch_hung_folder_test {

using devsim::Bytes;
using kvtest::HungFolder;
using namespace std::chrono_literals;

Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
  return b;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
  const char* name;
  bool queueFull;  // the save in the folder fills the queue to its bound
  bool display;    // fetchDisplayImageData, else fetchObjectData
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FetchHungFolder : public FetchTest, public ::testing::WithParamInterface<Case> {
 protected:
  void TearDown() override {
    cacheSetSaveQueueBound(0);
    FetchTest::TearDown();
  }
};

TEST_P(FetchHungFolder, AClickedPhotoIsHandedOutAtOnceAndSavedOnceTheFolderAnswers) {
  const Case& c = GetParam();
  HungFolder hung(HungFolder::At::Write, std::string(kTempMarkerA), 20s, false);
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse)";
  ASSERT_EQ(cacheLoad((root + "/c").c_str(), hung.path().c_str()), 1);

  // A shot's save hangs in its write.
  const Bytes firstBytes = pattern(3000, 1);
  auto first = std::make_shared<std::vector<uint8_t>>(firstBytes.begin(), firstBytes.end());
  PtpObjectInfoStruct shot = record(1, "IMG_0001.JPG", kFormatJpeg, 3000);
  if (c.queueFull) cacheSetSaveQueueBound(first->size());
  hung.arm();
  CacheSave save;
  save.record = shot;
  save.bytes = *first;
  save.keeper = first;
  cacheQueueSave(std::move(save));
  ASSERT_TRUE(hung.waitHung()) << "the save never reached the folder";

  // The user clicks a photo the device holds.
  const Bytes object = pattern(4000, 2);
  sim->addObject(2, object);
  const PtpObjectInfoStruct clicked = record(2, "IMG_0002.JPG", kFormatJpeg, 4000);
  std::vector<uint8_t> data;
  std::atomic<bool> answered{false};
  PtpResponseCode rc = 0;
  std::thread click([&] {
    uint8_t downloaded = 0;
    rc = c.display ? fetchDisplayImageData(&clicked, data, 0, &downloaded, true) : fetchObjectData(&clicked, data);
    answered = true;
  });
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!answered && !hung.heldToTheBound() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(answered && !hung.heldToTheBound()) << "the click waited for the save folder";
  EXPECT_GT(hung.held(), 0u) << "the folder answered meanwhile: the case is not shown";
  EXPECT_EQ(cacheSavesPending(), 2u) << "the clicked photo is not among those the quit counts";
  std::vector<uint8_t> meanwhile;
  EXPECT_EQ(cacheReadObject(clicked, meanwhile), 1) << "not read from memory while the folder hangs";
  EXPECT_EQ(meanwhile, std::vector<uint8_t>(object.begin(), object.end()));

  hung.release();
  click.join();
  EXPECT_EQ(rc, PTP_RC_OK);
  EXPECT_EQ(data, std::vector<uint8_t>(object.begin(), object.end()));
  ASSERT_TRUE(cacheWaitForSaves(30s));
  EXPECT_EQ(fileBytes(hung.backing() + "/IMG_0001.JPG"), *first);
  EXPECT_EQ(fileBytes(hung.backing() + "/IMG_0002.JPG"), std::vector<uint8_t>(object.begin(), object.end()));
  cacheLoad(nullptr, nullptr);  // before the folder goes
}

INSTANTIATE_TEST_SUITE_P(RoomOrNone, FetchHungFolder,
                         ::testing::Values(Case{"RoomOnTheQueue", false, true}, Case{"QueueFull", true, true},
                                           Case{"RoomOnTheQueueWholeObject", false, false},
                                           Case{"QueueFullWholeObject", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace fetch_hung_folder_test

// A cache loaded while its save folder does not answer (a share out of reach at launch):
// the load itself only reads the cache folder, and the stale temporaries it sweeps from
// the save folder are swept where nobody waits, so the stores the share session makes
// meanwhile (records, thumbnails) go on. Once the folder answers, the sweep is done, and a
// temporary whose writer is still at work is left alone.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/support/hung_folder.h"

namespace cache_load_hung_folder_test {

using namespace std::chrono_literals;

class CacheLoadHungFolder : public CacheTest {};

TEST_F(CacheLoadHungFolder, TheStoresGoOnWhileTheSaveFolderHangsAndTheStaleTemporaryGoesOnceItAnswers) {
  kvtest::HungFolder hung(kvtest::HungFolder::At::Any, "", 60s, false);
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse): the folder cannot be hung";
  // A temporary an earlier run left (its writer is gone), and one a live writer holds.
  const std::string stale = hung.backing() + "/" + std::string(kTempMarkerA) + "old901";
  const std::string live = hung.backing() + "/" + std::string(kTempMarkerA) + "now802";
  for (const std::string& p : {stale, live}) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Locked through the folder, as a writer of ours would hold it.
  const int writer = ::open((hung.path() + live.substr(hung.backing().size())).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &whole), 0);
  hung.arm();

  // The load, as the launch makes it on a worker, and the session's stores once it is loaded.
  auto loaded = std::async(std::launch::async, [&] { return cacheLoad(cache.c_str(), hung.path().c_str()); });
  PtpObjectInfoStruct a = record("IMG_1.JPG", 1);
  auto stored = std::async(std::launch::async, [&] {
    while (!cacheIsLoaded() && loaded.wait_for(0ms) != std::future_status::ready) std::this_thread::sleep_for(1ms);
    return cacheStoreRecord(a) == 1 && cacheStoreThumb(a, bytes("thumbnail of one")) == 1;
  });
  const bool storedWhileHung = stored.wait_for(30s) == std::future_status::ready;
  EXPECT_TRUE(storedWhileHung) << "the stores waited for the save folder";
  // The sweep may come to the folder only after the stores: it hangs there then.
  EXPECT_TRUE(hung.waitHung()) << "the load never asked the folder: the case is not shown";
  EXPECT_GT(hung.held(), 0u) << "the folder answered meanwhile: the case is not shown";
  hung.release();
  EXPECT_EQ(loaded.get(), 1);
  EXPECT_TRUE(stored.get());
  EXPECT_FALSE(hung.heldToTheBound()) << "something waited on the folder until its bound";
  ASSERT_TRUE(cacheWaitForSaves(30s));
  EXPECT_FALSE(std::filesystem::exists(stale)) << "the stale temporary is swept once the folder answers";
  EXPECT_TRUE(std::filesystem::exists(live)) << "a temporary whose writer is at work stays";
  ::close(writer);
  std::vector<uint8_t> thumb;
  EXPECT_EQ(cacheReadThumb(a, thumb), 1);
}

}  // namespace cache_load_hung_folder_test

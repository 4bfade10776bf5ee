// The temporaries a load removes: only those whose writer is gone. A save that another
// process has in flight into the same save or cache folder survives the load; once that
// process is killed, its temporary goes at the next load, as does one that no writer ever
// held (an earlier build's leftover).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "ptp/base/local_name.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/held_writer_process.h"

namespace {

std::set<std::string> temporaries(const std::set<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& n : names)
    if (cacheIsTempName(n)) out.insert(n);
  return out;
}

class CacheTempsTest : public CacheTest {};

TEST_F(CacheTempsTest, ALoadLeavesASaveInFlightInAnotherProcessAndRemovesItOnceItsWriterIsGone) {
  struct Case {
    const char* what;
    bool inSaveFolder;
    std::function<void()> store;
  };
  const Case cases[] = {
      {"an image into the save folder", true,
       [] { cacheStoreObject(CacheTest::record("IMG_1.JPG"), CacheTest::bytes("photo")); }},
      {"a thumbnail into the cache folder", false,
       [] { cacheStoreThumb(CacheTest::record("IMG_1.JPG"), CacheTest::bytes("thumb")); }},
  };
  // A load sweeps the save folder where nobody waits: the test waits for it.
  auto loadAndSweep = [this] {
    load();
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    loadAndSweep();
    ASSERT_EQ(cacheStoreRecord(record("IMG_1.JPG")), 1);
    const std::string& folder = c.inSaveFolder ? download : cache;
    // An earlier build's leftover: no writer holds it.
    const std::string leftover = std::string(kTempMarkerA) + "Old000";
    writeText(folder + "/" + leftover, "half a photo");

    kvtest::HeldWriterProcess writer(folder, c.store);
    ASSERT_TRUE(writer.held()) << "the other process's store never reached its rename";
    const std::set<std::string> inFlight = temporaries(list(folder));
    ASSERT_EQ(inFlight.size(), 2u);
    ASSERT_TRUE(inFlight.count(leftover));

    // Another process, its load: what the writer has in flight stays, the leftover goes.
    loadAndSweep();
    std::set<std::string> expected = inFlight;
    expected.erase(leftover);
    EXPECT_EQ(temporaries(list(folder)), expected);
    EXPECT_EQ(readText(folder + "/" + *expected.begin()), c.inSaveFolder ? "photo" : "thumb");

    writer.kill();  // as a crash or kill -9 would
    loadAndSweep();
    EXPECT_TRUE(temporaries(list(folder)).empty());
    EXPECT_TRUE(temporaries(list(c.inSaveFolder ? cache : download)).empty());

    unloadAndEmpty();
  }
}

}  // namespace

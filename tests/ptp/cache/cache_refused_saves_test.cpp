// Saves the save folder refused: their bytes stay held, a try once the folder is back saves
// them in their order under the names any save gets ("_2" when a name is taken, nothing
// replaced), giving them up lets them go, and held ones never make a new save wait. A save
// that succeeds tries the held ones again; only when the held ones alone pass the bound are
// the oldest given up, counted as lost and told. A refusal is told once its photo is held,
// and a refused write leaves no temporary, nor does the photo in hand given up under way.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/cache_testing.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/support/held_folder.h"
#include "tests/support/hung_folder.h"

namespace cache_refused_saves_test {

// Makes a folder append-only (files can be made in it, none renamed or removed: root too is
// refused, as by a read-only folder) or takes that off; false where the file system or the
// user cannot.
bool appendOnly(const std::string& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}


class CacheRefusedSavesTest : public CacheTest {
 protected:
  void TearDown() override {
    cacheGiveUpRefusedSaves();
    cacheSetSaveQueueBound(0);
    cacheSetBeforeRenameHook(nullptr);
    appendOnly(download, false);
    CacheTest::TearDown();
  }

  // A save of `text` whose outcomes are logged; its notices log what the held list then
  // holds.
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
    s.refused = [this, text] {
      std::lock_guard lock(logMutex);
      notices.push_back("refused " + text + ", held " + held());
    };
    s.heldChanged = [this, text] {
      std::lock_guard lock(logMutex);
      notices.push_back("held changed by " + text + ", held " + held());
    };
    return s;
  }
  // A save of `size` bytes of `fill`.
  static CacheSave sized(const PtpObjectInfoStruct& r, size_t size, char fill) {
    auto kept = std::make_shared<std::string>(size, fill);
    CacheSave s;
    s.record = r;
    s.bytes = {reinterpret_cast<const uint8_t*>(kept->data()), kept->size()};
    s.keeper = kept;
    return s;
  }
  static std::string held() {
    std::string names;
    for (const std::string& n : cacheRefusedSaves()) names += (names.empty() ? "" : " ") + n;
    return "[" + names + "]";
  }
  std::vector<std::string> takeNotices() {
    std::lock_guard lock(logMutex);
    return std::exchange(notices, {});
  }
  static std::set<std::string> temporaries(const std::string& folder) {
    std::set<std::string> out;
    for (const std::string& n : list(folder))
      if (cacheIsTempName(n)) out.insert(n);
    return out;
  }

  std::vector<std::string> notices;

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

TEST_F(CacheRefusedSavesTest, AHeldPhotoIsTriedAgainOnceASaveSucceedsAndGivenUpOnlyWhenTheHeldAlonePassTheBound) {
  load();
  cacheSetSaveQueueBound(1000);
  const PtpObjectInfoStruct big = record("BIG_1.RAF", 1), a = record("A.JPG", 2), b = record("B.JPG", 3),
                            c = record("C.JPG", 4), d = record("D.JPG", 5), e = record("E.RAF", 6);
  for (const auto* r : {&big, &a, &b, &c, &d, &e}) ASSERT_EQ(cacheStoreRecord(*r), 1);
  const size_t lostBefore = cacheRefusedSavesLost();

  // A large photo refused: told once it is held.
  std::filesystem::remove_all(download);
  {
    CacheSave s = saveOf(big, "BIG_1");
    auto kept = std::make_shared<std::string>(700, 'B');
    s.bytes = {reinterpret_cast<const uint8_t*>(kept->data()), kept->size()};
    s.keeper = kept;
    cacheQueueSave(std::move(s));
  }
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(takeNotices(), (std::vector<std::string>{"refused BIG_1, held [BIG_1.RAF]"}));

  // The folder is back but slow: A's write is held at its rename while B is queued. Then
  // the folder goes for a moment and A is refused, held beside BIG_1: the held alone fill the
  // bound without passing it; with B's queued bytes, which drain by themselves, they would.
  // Nothing is given up. The folder is back before B is written (A's notice, on the save
  // worker, puts it back), and B's save tries both held photos again.
  std::filesystem::create_directory(download);
  {
    std::mutex m;
    std::condition_variable cv;
    bool atRename = false, bQueued = false;
    cacheSetBeforeRenameHook([&](const std::string& temp) {
      if (temp.rfind(download + "/", 0) != 0) return true;
      std::unique_lock lock(m);
      if (atRename) return true;  // B, and the held ones tried again
      atRename = true;
      cv.notify_all();
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return bQueued; });
      std::filesystem::rename(download, download + "-away");  // A's rename is refused
      return true;
    });
    size_t lostAtARefusal = 0;
    std::vector<std::string> heldAtARefusal;
    CacheSave first = sized(a, 300, 'a');
    first.refused = [&] {
      lostAtARefusal = cacheRefusedSavesLost();
      heldAtARefusal = cacheRefusedSaves();
      std::filesystem::rename(download + "-away", download);
    };
    cacheQueueSave(std::move(first));
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return atRename; }));
    }
    cacheQueueSave(sized(b, 300, 'b'));
    {
      std::lock_guard lock(m);
      bQueued = true;
      cv.notify_all();
    }
    // B's save done tries the held ones again; the wait ends once they are written too.
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
    cacheSetBeforeRenameHook(nullptr);
    EXPECT_EQ(lostAtARefusal, lostBefore) << "a held photo was given up for bytes queued behind it";
    EXPECT_EQ(heldAtARefusal, (std::vector<std::string>{"BIG_1.RAF", "A.JPG"}));
  }
  EXPECT_EQ(cacheRefusedSavesLost(), lostBefore);
  EXPECT_TRUE(cacheRefusedSaves().empty());
  EXPECT_EQ(readText(download + "/BIG_1.RAF"), std::string(700, 'B'));
  EXPECT_EQ(readText(download + "/A.JPG"), std::string(300, 'a'));
  EXPECT_EQ(readText(download + "/B.JPG"), std::string(300, 'b'));
  EXPECT_EQ(list(download).size(), 3u);

  // The folder goes again. Two refused photos whose bytes alone pass the bound: the older
  // is given up for the newer, and that is told with the list as it now is.
  std::filesystem::remove_all(download);
  takeNotices();
  cacheQueueSave(saveOf(c, std::string(600, 'c')));
  cacheQueueSave(saveOf(d, std::string(600, 'd')));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheRefusedSavesLost(), lostBefore + 1);
  EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"D.JPG"}));
  const std::vector<std::string> told = takeNotices();
  ASSERT_EQ(told.size(), 3u);
  EXPECT_EQ(told[0], "refused " + std::string(600, 'c') + ", held [C.JPG]");
  EXPECT_EQ(told[2], "held changed by " + std::string(600, 'd') + ", held [D.JPG]");
  // One photo larger than the bound is still held, alone.
  cacheQueueSave(sized(e, 1500, 'e'));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(cacheRefusedSavesLost(), lostBefore + 2);
  EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"E.RAF"}));
  std::vector<uint8_t> out;
  EXPECT_EQ(cacheReadObject(e, out), 1);
  EXPECT_EQ(out.size(), 1500u);
}

TEST_F(CacheRefusedSavesTest, ARefusedWriteLeavesNoTemporaryOnceTheFolderIsBack) {
  load();
  const PtpObjectInfoStruct r = record("IMG_7.JPG", 7);
  ASSERT_EQ(cacheStoreRecord(r), 1);
  const std::string away = download + "-away";
  // The folder is taken away while the photo's temporary is written in it.
  std::atomic<int> writes{0};
  cacheSetBeforeRenameHook([&](const std::string& temp) {
    if (temp.rfind(download + "/", 0) == 0 && writes++ == 0) std::filesystem::rename(download, away);
    return true;
  });
  cacheQueueSave(saveOf(r, "seven"));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  ASSERT_EQ(writes.load(), 1);
  EXPECT_EQ(cacheRefusedSaves(), (std::vector<std::string>{"IMG_7.JPG"}));
  EXPECT_TRUE(temporaries(away).empty()) << "the refused write's temporary went with its folder";
  std::filesystem::rename(away, download);
  EXPECT_EQ(cacheRetryRefusedSaves(), 1u);
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(list(download), (std::set<std::string>{"IMG_7.JPG"}));
  EXPECT_EQ(readText(download + "/IMG_7.JPG"), "seven");
}

// The photo being written given up while its folder holds the write (a quit's "Quit Now"):
// its temporary goes at once, and when the folder answers after all it never lands, nor is
// it held or told as refused. The next photo is saved as ever.
TEST_F(CacheRefusedSavesTest, ThePhotoInHandGivenUpNeverLandsThoughItsFolderAnswers) {
  load();
  const PtpObjectInfoStruct a = record("IMG_1.JPG", 1), b = record("IMG_2.JPG", 2);
  for (const auto* r : {&a, &b}) ASSERT_EQ(cacheStoreRecord(*r), 1);
  EXPECT_FALSE(cacheGiveUpSaveInHand()) << "none in hand";
  {
    kvtest::HeldFolder slow(download, std::chrono::seconds(30));
    cacheQueueSave(saveOf(a, "one"));
    slow.waitHeld();
    ASSERT_TRUE(slow.held());
    ASSERT_EQ(temporaries(download).size(), 1u);
    EXPECT_EQ(cacheSaveInHand(), "IMG_1.JPG");
    EXPECT_TRUE(cacheGiveUpSaveInHand());
    // Removed by the save queue's own thread, not by the one who gave it up.
    for (int i = 0; i < 30000 && !temporaries(download).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(temporaries(download).empty()) << "its temporary stays while its writer is held";
    EXPECT_FALSE(cacheGiveUpSaveInHand()) << "given up twice";
    slow.release();  // the folder answers
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"refused one"}));
  EXPECT_TRUE(takeNotices().empty()) << "told as held";
  EXPECT_TRUE(cacheRefusedSaves().empty());
  EXPECT_TRUE(list(download).empty());
  cacheQueueSave(saveOf(b, "two"));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(list(download), (std::set<std::string>{"IMG_2.JPG"}));
  EXPECT_EQ(readText(download + "/IMG_2.JPG"), "two");
}

// A folder that stops taking writes while a photo's temporary is written in it keeps that
// temporary (its removal is refused too); it goes once the folder can be written again,
// whether the held photo is then tried again or given up.
TEST_F(CacheRefusedSavesTest, ATemporaryARefusingFolderKeptGoesOnceTheFolderCanBeWrittenAgain) {
  if (!appendOnly(download, true) || !appendOnly(download, false))
    GTEST_SKIP() << "no append-only folders here (needs CAP_LINUX_IMMUTABLE and a file system that has them)";
  load();
  std::atomic<bool> turn{false};
  cacheSetBeforeRenameHook([&](const std::string& temp) {
    if (temp.rfind(download + "/", 0) == 0 && turn.exchange(false)) appendOnly(download, true);
    return true;
  });
  for (const std::string then : {"try again", "give up"}) {
    SCOPED_TRACE(then);
    const PtpObjectInfoStruct r = record("IMG_" + then + ".JPG", 7);
    ASSERT_EQ(cacheStoreRecord(r), 1);
    turn = true;
    cacheQueueSave(saveOf(r, then));
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
    EXPECT_EQ(cacheRefusedSaves().size(), 1u);
    EXPECT_EQ(temporaries(download).size(), 1u) << "its removal was not refused: the case is not shown";
    ASSERT_TRUE(appendOnly(download, false));
    if (then == "try again") {
      EXPECT_EQ(cacheRetryRefusedSaves(), 1u);
      ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
      EXPECT_EQ(readText(download + "/IMG_try again.JPG"), "try again");
    } else {
      EXPECT_EQ(cacheGiveUpRefusedSaves(), 1u);
      ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));  // its removal, off this thread
    }
    EXPECT_TRUE(temporaries(download).empty());
  }
}

}  // namespace cache_refused_saves_test

namespace cache_refused_saves_test {

// The photo being written when its folder stops answering (a network folder whose server
// went away): giving it up, and every look at what is being written, answer at once, with
// the folder still hung; once the folder answers, its writer takes its temporary away and
// it never lands. Where the folder cannot be mounted here, there is nothing to show.
TEST_F(CacheRefusedSavesTest, GivingUpThePhotoInHandNeverWaitsOnAFolderThatStoppedAnswering) {
  kvtest::HungFolder hung(kvtest::HungFolder::At::Write, std::string(cacheTempMarker()), std::chrono::seconds(20));
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse)";
  ASSERT_EQ(cacheLoad(cache.c_str(), hung.path().c_str()), 1);
  const PtpObjectInfoStruct a = record("IMG_1.JPG", 1), b = record("IMG_2.JPG", 2);
  for (const auto* r : {&a, &b}) ASSERT_EQ(cacheStoreRecord(*r), 1);
  cacheQueueSave(saveOf(a, "one"));
  cacheQueueSave(saveOf(b, "two"));
  ASSERT_TRUE(hung.waitHung());
  EXPECT_EQ(cacheSaveInHand(), "IMG_1.JPG");
  EXPECT_TRUE(cacheGiveUpSaveInHand());
  EXPECT_EQ(cacheSaveInHand(), "IMG_1.JPG") << "still in its writer's hands";
  EXPECT_EQ(cacheSavesPending(), 2u);
  EXPECT_EQ(cacheEndSavesGivingUpHeld(), 1u) << "IMG_2, not begun";
  EXPECT_TRUE(cacheRefusedSaves().empty());
  EXPECT_FALSE(hung.heldToTheBound()) << "a give-up or a look waited for the folder";
  EXPECT_GT(hung.held(), 0u) << "the folder answered meanwhile: the case is not shown";
  hung.release();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  EXPECT_EQ(log, (std::vector<std::string>{"refused two", "refused one"}));
  EXPECT_TRUE(cacheRefusedSaves().empty()) << "given up, not held";
  EXPECT_TRUE(list(hung.backing()).empty()) << "neither landed, and no temporary is left";
}

}  // namespace cache_refused_saves_test

// The cache's mark on a record it hands out names that very entry: a save still waiting
// for another photo of the name never answers it, and a photo stored after the marked one
// was deleted never takes its place.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace cache_mark_test {

class CacheMarkTest : public CacheTest {
 protected:
  void TearDown() override {
    cacheSetBeforeRenameHook(nullptr);
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
    cacheWaitForSaves(std::chrono::seconds(30));
    cacheGiveUpRefusedSaves();
    CacheTest::TearDown();
  }

  // Photos of one name, no capture date and one size: records that cannot tell them apart.
  static PtpObjectInfoStruct undated(uint32_t handle, const std::string& name = "X.JPG", size_t size = 7) {
    PtpObjectInfoStruct r = record(name, handle, 0);
    r.objectCompressedSize = uint32_t(size);
    return r;
  }

  static CacheSave saveOf(const PtpObjectInfoStruct& r, const std::string& text) {
    auto kept = std::make_shared<std::string>(text);
    CacheSave s;
    s.record = r;
    s.bytes = {reinterpret_cast<const uint8_t*>(kept->data()), kept->size()};
    s.keeper = kept;
    return s;
  }

  static std::string readObject(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (cacheReadObject(r, out) != 1) return "(nothing)";
    return std::string(out.begin(), out.end());
  }

  // The entry marked n among the photos of the record's name.
  static PtpObjectInfoStruct marked(const PtpObjectInfoStruct& r, uint32_t n) {
    for (const CachePhotoEntry& e : cachePhotoEntries(r))
      if (objectInfoPhotoMark(e.record) == n) return e.record;
    ADD_FAILURE() << "no entry marked " << n;
    return r;
  }

  // Every write into the download folder waits before its rename until released.
  void holdSaves() {
    cacheSetBeforeRenameHook([this, prefix = download + "/"](const std::string& temp) {
      if (temp.rfind(prefix, 0) != 0) return true;
      std::unique_lock lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(30), [&] { return released; });
      return true;
    });
  }
  bool waitHeld() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held > 0; });
  }
  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool released = false;
};

// An earlier photo handed out marked (a "Load Session" row) reads its own saved file, or
// nothing, while a later photo of its name and size waits: queued behind a slow save, in
// hand, or held after the folder refused it. The later photo's own record reads it.
TEST_F(CacheMarkTest, AMarkedRecordNeverReadsAnotherPhotosWaitingSave) {
  enum class Wait { Queued, InHand, Refused };
  for (Wait wait : {Wait::Queued, Wait::InHand, Wait::Refused}) {
    SCOPED_TRACE(wait == Wait::Queued ? "queued" : wait == Wait::InHand ? "in hand" : "refused and held");
    released = false;
    held = 0;
    load();
    const PtpObjectInfoStruct a = undated(1), b = undated(2), other = record("OTHER.JPG", 3, 5000);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    cacheQueueSave(saveOf(a, "photo a"));
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
    ASSERT_EQ(readText(download + "/X.JPG"), "photo a");
    const PtpObjectInfoStruct earlier = marked(a, 1);

    if (wait == Wait::Refused) std::filesystem::remove_all(download);
    if (wait == Wait::Queued) {
      holdSaves();
      ASSERT_EQ(cacheStoreRecord(other), 1);
      cacheQueueSave(saveOf(other, "another name"));
      ASSERT_TRUE(waitHeld());
    }
    if (wait == Wait::InHand) holdSaves();
    ASSERT_EQ(cacheStoreRecord(b), 1);
    cacheQueueSave(saveOf(b, "photo b"));
    if (wait == Wait::InHand) {
      ASSERT_TRUE(waitHeld());
    }
    if (wait == Wait::Refused) {
      ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
      ASSERT_EQ(cacheRefusedSaves().size(), 1u);
    }

    const std::string read = readObject(earlier);
    if (wait == Wait::Refused)
      EXPECT_EQ(read, "(nothing)") << "its saved file went with the folder";
    else
      EXPECT_EQ(read, "photo a");
    EXPECT_EQ(readObject(b), "photo b") << "the later photo, waiting, is its record's newest";
    EXPECT_TRUE(cachePhotoSavePending(b));

    // Once saved, each reads its own file.
    if (wait == Wait::Refused) {
      std::filesystem::create_directory(download);
      ASSERT_EQ(cacheRetryRefusedSaves(), 1u);
    }
    release();
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
    cacheSetBeforeRenameHook(nullptr);
    EXPECT_EQ(readObject(b), "photo b");
    if (wait != Wait::Refused) {  // (the earlier photo's missing file is the store's to keep apart)
      EXPECT_EQ(readText(download + "/X_2.JPG"), "photo b");
      EXPECT_EQ(readObject(earlier), "photo a");
    }
    unloadAndEmpty();
  }
}

// A mark handed out names one photo for as long as the cache runs: once that photo is
// deleted, a later photo of the name gets another mark, and the earlier one reads nothing.
// So does the first photo's mark, and a reload of the folders keeps it so.
TEST_F(CacheMarkTest, ADeletedPhotosMarkNeverNamesALaterPhoto) {
  struct Case {
    const char* what;
    uint32_t deleted;
    bool reload;
    const char* name;  // one per case: what the cache learnt of a name's photos stays while it runs
  } cases[] = {
      {"the second photo deleted", 2, false, "A.JPG"},
      {"the first photo deleted", 1, false, "B.JPG"},
      {"the second photo deleted, then the folders loaded again", 2, true, "C.JPG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    const PtpObjectInfoStruct a = undated(1, c.name), b = undated(2, c.name), later = undated(3, c.name);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    ASSERT_TRUE(cacheStoreObject(a, bytes("photo a")));
    ASSERT_EQ(cacheStoreRecord(b), 1);
    ASSERT_TRUE(cacheStoreObject(b, bytes("photo b")));
    const PtpObjectInfoStruct first = marked(a, 1), second = marked(a, 2);
    ASSERT_EQ(readObject(first), "photo a");
    ASSERT_EQ(readObject(second), "photo b");

    const PtpObjectInfoStruct gone = c.deleted == 1 ? first : second;
    const PtpObjectInfoStruct kept = c.deleted == 1 ? second : first;
    ASSERT_EQ(cacheDelete(gone), 1);
    if (c.reload) load();
    ASSERT_EQ(cacheStoreRecord(later), 1);
    ASSERT_TRUE(cacheStoreObject(later, bytes("photo c")));

    EXPECT_EQ(readObject(gone), "(nothing)") << "the deleted photo's mark names the later photo";
    EXPECT_EQ(readObject(kept), c.deleted == 1 ? "photo b" : "photo a");
    EXPECT_EQ(readObject(later), "photo c");
    const std::vector<CachePhotoEntry> entries = cachePhotoEntries(later);
    ASSERT_EQ(entries.size(), 2u);
    for (const CachePhotoEntry& e : entries) EXPECT_NE(objectInfoPhotoMark(e.record), objectInfoPhotoMark(gone));
    unloadAndEmpty();
  }
}

// A card file's record (no handle) marked as its entry finds that entry or nothing: once
// the entry is gone, never another file whose name differs only in case or is a prefix.
TEST_F(CacheMarkTest, AMarkedRecordWhoseEntryIsGoneFindsNoOtherName) {
  load();
  const PtpObjectInfoStruct own = record("IMG_1.JPG", kObjectIdNone, 0), caseless = record("img_1.jpg", kObjectIdNone, 0),
                            prefix = record("IMG_1", kObjectIdNone, 0);
  for (const auto& [r, text] : {std::pair{&own, "own"}, {&caseless, "caseless"}, {&prefix, "prefix"}}) {
    ASSERT_EQ(cacheStoreRecord(*r), 1);
    ASSERT_TRUE(cacheStoreObject(*r, bytes(text)));
  }
  const PtpObjectInfoStruct row = marked(own, 1);
  ASSERT_EQ(readObject(row), "own");
  ASSERT_EQ(cacheDelete(row), 1);
  EXPECT_EQ(readObject(row), "(nothing)");
  PtpObjectInfoStruct found{};
  EXPECT_EQ(cacheGetRecord(row, &found), 0) << objectInfoFileName(found);
  EXPECT_EQ(readObject(caseless), "caseless");
}

}  // namespace cache_mark_test

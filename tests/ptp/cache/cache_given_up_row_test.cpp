// A photo held because the save folder refused it, read by its row, then given up: the row's
// entry stays that photo's. A second body's photo under the very same record (where the
// records cannot tell two photos apart) takes an entry of its own, and the given-up row reads
// nothing of it, neither its bytes nor its thumbnail, nor does its delete remove its file;
// so too after the viewer is started again.
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ptp/cache/cache_save_queue.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/ptp/cache/rename_pause.h"

namespace cache_given_up_row_test {

using namespace std::chrono_literals;

class CacheGivenUpRow : public CacheTest {
 protected:
  static std::string readObject(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (!cacheReadObject(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static std::string readThumb(PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    if (!cacheReadThumb(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static void queue(const PtpObjectInfoStruct& record, const std::string& text) {
    auto kept = std::make_shared<std::vector<uint8_t>>(text.begin(), text.end());
    cacheQueueSave(CacheSave{.record = record, .bytes = *kept, .keeper = kept});
  }
  // The save of `text` is refused (the save folder is away while it is tried) and held.
  void holdRefused(const PtpObjectInfoStruct& record, const std::string& text) {
    const std::string away = download + ".away";
    ASSERT_EQ(::rename(download.c_str(), away.c_str()), 0);
    queue(record, text);
    ASSERT_TRUE(cacheWaitForSaves(20s));
    ASSERT_EQ(::rename(away.c_str(), download.c_str()), 0);
    ASSERT_EQ(cacheRefusedSaves().size(), 1u);
  }
  std::multiset<std::string> savedTexts() const {
    std::multiset<std::string> saved;
    for (const std::string& f : list(download)) saved.insert(readText(download + "/" + f));
    return saved;
  }
};

enum class Thumbs { None, TheGivenUpOnes, EachOnesFirst };
enum class Later { AfterTheGiveUp, QueuedBeforeIt };

// Records that cannot tell two photos apart (the same name and handle with no date, with the
// same size or none; a name alone) × which thumbnails came first × whether the second photo
// came after the Give Up or was queued while the first was still held and stored after it.
TEST_F(CacheGivenUpRow, AGivenUpRowStaysItsPhotosAndALaterOneUnderTheSameRecordTakesAnEntryOfItsOwn) {
  const std::string given = "the photo the row shows", later = "a second body's photo..";
  const std::string givenThumb = "the given-up photo's thumbnail", laterThumb = "the second body's thumbnail...";
  ASSERT_EQ(given.size(), later.size());
  const struct {
    const char* what;
    uint32_t handle;
    size_t size;
  } kinds[] = {
      {"undated, the same size", 7, given.size()},
      {"undated, no size", 7, 0},
      {"name only", kObjectIdNone, 0},
  };
  const struct {
    const char* what;
    Thumbs thumbs;
    Later later;
  } orders[] = {
      {"no thumbnail first", Thumbs::None, Later::AfterTheGiveUp},
      {"the given-up photo's thumbnail first", Thumbs::TheGivenUpOnes, Later::AfterTheGiveUp},
      {"each photo's thumbnail first", Thumbs::EachOnesFirst, Later::AfterTheGiveUp},
      {"no thumbnail, the second queued before the Give Up", Thumbs::None, Later::QueuedBeforeIt},
  };
  int n = 0;
  for (const auto& k : kinds) {
    for (const auto& o : orders) {
      SCOPED_TRACE(std::string(k.what) + ", " + o.what);
      load();
      const std::string name = "IMG_7" + std::to_string(n++) + ".JPG";
      PtpObjectInfoStruct r = record(name, k.handle, 0);
      r.objectCompressedSize = uint32_t(k.size);
      ASSERT_EQ(cacheStoreRecord(r), 1);
      if (o.thumbs != Thumbs::None) {
        ASSERT_EQ(cacheStoreThumb(r, bytes(givenThumb)), 1);
      }
      ASSERT_NO_FATAL_FAILURE(holdRefused(r, given));
      const std::vector<CachePhotoEntry> rows = cachePhotoEntries(r);
      ASSERT_EQ(rows.size(), 1u);
      const PtpObjectInfoStruct row = rows[0].record;
      ASSERT_EQ(readObject(row), given);

      // The second body: its record, perhaps its thumbnail, then its photo.
      auto second = [&] {
        ASSERT_EQ(cacheStoreRecord(r), 1);
        if (o.thumbs == Thumbs::EachOnesFirst) {
          ASSERT_EQ(cacheStoreThumb(r, bytes(laterThumb)), 1);
        }
        queue(r, later);
      };
      if (o.later == Later::QueuedBeforeIt) {
        // Held at its rename behind a photo of another name, until the Give Up is done.
        const std::string other = "a photo of another name";
        RenamePause pause(download + "/", {other});
        queue(record("DSC_" + name, 9, 1700003000), other);
        ASSERT_TRUE(pause.reached(other));
        ASSERT_NO_FATAL_FAILURE(second());
        ASSERT_EQ(cacheGiveUpRefusedSaves(), 1u);
        EXPECT_EQ(readObject(row), "<none>");
        pause.release(other);
        ASSERT_TRUE(cacheWaitForSaves(20s));
      } else {
        ASSERT_EQ(cacheGiveUpRefusedSaves(), 1u);
        EXPECT_EQ(readObject(row), "<none>");
        ASSERT_NO_FATAL_FAILURE(second());
        ASSERT_TRUE(cacheWaitForSaves(20s));
      }
      EXPECT_TRUE(cacheRefusedSaves().empty());

      // The given-up row reads nothing of the other photo; the record's newest is it.
      EXPECT_EQ(readObject(row), "<none>");
      EXPECT_EQ(readThumb(row), o.thumbs == Thumbs::None ? "<none>" : givenThumb);
      EXPECT_EQ(readObject(r), later);
      std::multiset<std::string> read;
      for (const CachePhotoEntry& e : cachePhotoEntries(r)) read.insert(readObject(e.record));
      EXPECT_EQ(read, (std::multiset<std::string>{"<none>", later}));
      EXPECT_TRUE(savedTexts().count(later) == 1) << "the second photo is not saved";
      EXPECT_EQ(savedTexts().count(given), 0u);
      // The given-up row's delete leaves the other photo's file.
      ASSERT_EQ(cacheDelete(row), 1);
      EXPECT_EQ(savedTexts().count(later), 1u);
      EXPECT_EQ(readObject(r), later);
      unloadAndEmpty();
    }
  }
}

// The viewer started again after the Give Up (the cache loaded anew): a second body's photo
// under the very same record (no date, the same size or none) still takes an entry of its
// own, and the given-up row, as the load finds it again, reads nothing of it.
TEST_F(CacheGivenUpRow, AGivenUpRowStaysItsOwnAfterARelaunchAgainstALaterPhotoUnderTheSameRecord) {
  const std::string given = "the photo the row shows", later = "a second body's photo..";
  ASSERT_EQ(given.size(), later.size());
  const struct {
    const char* what;
    size_t size;
  } kinds[] = {{"undated, the same size", given.size()}, {"undated, no size", 0}};
  int n = 0;
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    load();
    const std::string name = "IMG_8" + std::to_string(n++) + ".JPG";
    PtpObjectInfoStruct r = record(name, 7, 0);
    r.objectCompressedSize = uint32_t(k.size);
    ASSERT_EQ(cacheStoreRecord(r), 1);
    ASSERT_NO_FATAL_FAILURE(holdRefused(r, given));
    ASSERT_EQ(cachePhotoEntries(r).size(), 1u);
    const PtpObjectInfoStruct row = cachePhotoEntries(r)[0].record;
    ASSERT_EQ(readObject(row), given);
    ASSERT_EQ(cacheGiveUpRefusedSaves(), 1u);
    EXPECT_EQ(readObject(row), "<none>");

    // Started again: the row as the load finds it, then the second body's record and photo.
    cacheLoad(nullptr, nullptr);
    load();
    ASSERT_EQ(cachePhotoEntries(r).size(), 1u);
    const PtpObjectInfoStruct reloaded = cachePhotoEntries(r)[0].record;
    ASSERT_EQ(cacheStoreRecord(r), 1);
    queue(r, later);
    ASSERT_TRUE(cacheWaitForSaves(20s));

    EXPECT_EQ(readObject(reloaded), "<none>") << "the given-up row reads the second body's photo";
    std::multiset<std::string> read;
    for (const CachePhotoEntry& e : cachePhotoEntries(r)) read.insert(readObject(e.record));
    EXPECT_EQ(read, (std::multiset<std::string>{"<none>", later}));
    EXPECT_EQ(savedTexts(), std::multiset<std::string>{later});
    unloadAndEmpty();
  }
}

}  // namespace cache_given_up_row_test

// A store of the saving (the save worker's, or a click's fetch that stores before it
// answers) holds no lock of the cache's while it waits on the save folder: with the folder
// hung in any one of its calls there (is this photo saved already, in its own file or a
// look-alike's; may an undated photo's file prove a dated record; which name is free; the
// write itself), the intake stores another photo's record and thumbnail meanwhile, as the
// session's decoder does. Once the folder answers, every photo is saved with its own bytes,
// under the names and joins a folder that answered at once gives.
#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ptp/base/filetypes.h"
#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/cache_testing.h"
#include "tests/ptp/cache/cache_fixture.h"
#include "tests/support/hung_folder.h"

namespace cache_hung_save_test {

using kvtest::HungFolder;
using Files = std::map<std::string, std::string>;

PtpObjectInfoStruct raw(uint64_t date) {
  PtpObjectInfoStruct r = CacheTest::record("IMG_2.CR2", 2, date);
  r.objectFormat = kFormatCr2;
  return r;
}

// One photo saved, and a record stored, with the folder answering.
void saved(const PtpObjectInfoStruct& r, const std::string& text, bool preview = false) {
  if (!preview) {
    ASSERT_EQ(cacheStoreRecord(r), 1);
  }
  cacheQueueSave(CacheTest::textSave(r, text, preview));
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
}

struct Arrival {
  PtpObjectInfoStruct record;
  std::string text;
  bool preview = false;
  bool queued = true;  // on the save queue; else stored at once, as a path function's fetch does
};

struct Case {
  const char* name;
  HungFolder::At at;
  std::string hangOn;  // the name (or temporaries' marker) whose call hangs; empty: the marker
  std::vector<Arrival> before;  // saved with the folder answering
  std::vector<PtpObjectInfoStruct> recordsBefore;  // then stored, still answering
  Arrival arrives;  // the folder hangs in this store
  Files after;  // the save folder once it answers, besides the other photo's
  void (*meanwhile)() = nullptr;  // what the intake stores of this photo while the folder hangs
};

const PtpObjectInfoStruct kUndated = CacheTest::record("IMG_1.JPG", 1, 0);
const PtpObjectInfoStruct kDated = CacheTest::record("IMG_1.JPG", 1, 1000);
const PtpObjectInfoStruct kOtherHandle = CacheTest::record("IMG_1.JPG", 3, 0);

std::vector<Case> cases() {
  return {
      // The same photo again: its earlier download's file holds the bytes.
      {"EarlierDownloadsFile", HungFolder::At::Look, "IMG_1.JPG", {{kDated, "one"}}, {}, {kDated, "one"},
       {{"IMG_1.JPG", "one"}}},
      // A dated record kept apart from the undated saved photo; its bytes are that photo's:
      // the look-alike's file joins them.
      {"LookAlikesFileToJoin", HungFolder::At::Look, "IMG_1.JPG", {{kUndated, "one"}}, {kDated}, {kDated, "one"},
       {{"IMG_1.JPG", "one"}}},
      // The same, while the kept-apart record's thumbnail and record come again meanwhile.
      {"LookAlikesFileToJoinWhileItsRecordComesAgain", HungFolder::At::Look, "IMG_1.JPG", {{kUndated, "one"}},
       {kDated}, {kDated, "one"}, {{"IMG_1.JPG", "one"}}, [] {
         EXPECT_EQ(cacheStoreThumb(kDated, CacheTest::bytes("thumb of one")), 1);
         EXPECT_EQ(cacheStoreRecord(kDated), 1);
       }},
      // Bytes under another handle found the saved photo's entry: its own file is looked at.
      {"OwnFileOfAnEntryKeptApart", HungFolder::At::Look, "IMG_1.JPG", {{kUndated, "one"}}, {},
       {kOtherHandle, "two", false, false}, {{"IMG_1.JPG", "one"}, {"IMG_1_2.JPG", "two"}}},
      // A dated record meets the undated saved photo: may its file prove the record's second?
      {"UndatedFileProvingADatedRecord", HungFolder::At::Look, "IMG_1.JPG", {{kUndated, "one"}}, {},
       {kDated, "two", false, false}, {{"IMG_1.JPG", "one"}, {"IMG_1_2.JPG", "two"}}},
      // Another body's photo under the first one's record: its bytes are in the look-alike's file.
      {"LookAlikesFileAfterOtherBytes", HungFolder::At::Look, "IMG_1_2.JPG",
       {{kUndated, "one"}, {kOtherHandle, "two"}}, {}, {kUndated, "two"},
       {{"IMG_1.JPG", "one"}, {"IMG_1_2.JPG", "two"}}},
      // A raw's preview, saved beside it: the free name, the write, the same preview again.
      {"PreviewsFreeName", HungFolder::At::Look, "IMG_2.CR2.ext.jpg", {{raw(1000), "raw"}}, {},
       {raw(1000), "preview", true}, {{"IMG_2.CR2", "raw"}, {"IMG_2.CR2.ext.jpg", "preview"}}},
      {"PreviewsWrite", HungFolder::At::Write, "", {{raw(1000), "raw"}}, {}, {raw(1000), "preview", true},
       {{"IMG_2.CR2", "raw"}, {"IMG_2.CR2.ext.jpg", "preview"}}},
      {"SavedPreviewsFile", HungFolder::At::Look, "IMG_2.CR2.ext.jpg", {{raw(1000), "raw"}, {raw(1000), "preview", true}},
       {}, {raw(1000), "preview", true}, {{"IMG_2.CR2", "raw"}, {"IMG_2.CR2.ext.jpg", "preview"}}},
      // A preview under a dated record meets the undated saved raw: may the raw prove it?
      {"UndatedRawProvingThePreviewsRecord", HungFolder::At::Look, "IMG_2.CR2", {{raw(0), "raw"}}, {},
       {raw(1000), "preview", true}, {{"IMG_2.CR2", "raw"}, {"IMG_2.CR2.ext.jpg", "preview"}}},
  };
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CacheHungSaveTest : public CacheTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CacheHungSaveTest, TheIntakeGoesOnWhileTheSaveWaitsOnTheFolderAndEveryPhotoEndsSaved) {
  const Case& c = GetParam();
  HungFolder hung(c.at, c.hangOn.empty() ? std::string(cacheTempMarker()) : c.hangOn, std::chrono::seconds(10),
                  false);
  if (!hung.available()) GTEST_SKIP() << "no FUSE here (needs root and /dev/fuse)";
  ASSERT_EQ(cacheLoad(cache.c_str(), hung.path().c_str()), 1);
  for (const Arrival& a : c.before) saved(a.record, a.text, a.preview);
  for (const PtpObjectInfoStruct& r : c.recordsBefore) ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_FALSE(hung.hung());

  hung.arm();
  std::thread stored;
  if (c.arrives.queued) {
    cacheQueueSave(CacheTest::textSave(c.arrives.record, c.arrives.text, c.arrives.preview));
  } else {
    stored = std::thread([&] { cacheStoreObject(c.arrives.record, bytes(c.arrives.text)); });
  }
  ASSERT_TRUE(hung.waitHung()) << "the store never reached the folder";

  // Another shot comes in while the folder hangs: its record and thumbnail are taken, and
  // its photo waits for the save.
  const PtpObjectInfoStruct other = record("IMG_9.JPG", 9, 9000);
  EXPECT_EQ(cacheStoreRecord(other), 1);
  EXPECT_EQ(cacheStoreThumb(other, bytes("thumb of nine")), 1);
  cacheQueueSave(CacheTest::textSave(other, "nine"));
  if (c.meanwhile) c.meanwhile();
  EXPECT_FALSE(hung.heldToTheBound()) << "the intake waited for the save folder";
  EXPECT_GT(hung.held(), 0u) << "the folder answered meanwhile: the case is not shown";

  hung.release();
  ASSERT_TRUE(cacheWaitForSaves(std::chrono::seconds(30)));
  if (stored.joinable()) stored.join();
  Files expected = c.after;
  expected["IMG_9.JPG"] = "nine";
  Files found;
  for (const std::string& name : list(hung.backing())) found[name] = readText(hung.backing() + "/" + name);
  EXPECT_EQ(found, expected);
  cacheLoad(nullptr, nullptr);  // before the folder goes
}

INSTANTIATE_TEST_SUITE_P(EachCallIntoTheFolder, CacheHungSaveTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace cache_hung_save_test

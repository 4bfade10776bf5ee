// A saved file's folder and name: a name binds only in the folder its file was written to,
// is free again once its file has gone, a photo fetched again for its row stays that row's,
// bytes already saved under their name are taken rather than copied, and a save never
// replaces a file that came under its name after it looked.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ptp/cache/cache.h"
#include "ptp/cache/cache_state.h"
#include "ptp/cache/cache_testing.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace cache_saved_name_test {

class CacheSavedName : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    other = root + "/e";
    std::filesystem::create_directory(other);
  }
  void TearDown() override {
    cacheSetBeforeRenameHook(nullptr);
    CacheTest::TearDown();
  }

  static std::string read(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (!cacheReadObject(r, out)) return "<none>";
    return std::string(out.begin(), out.end());
  }
  static PtpObjectInfoStruct sized(const std::string& name, uint64_t date, size_t size, uint32_t handle = 7) {
    PtpObjectInfoStruct r = record(name, handle, date);
    r.objectCompressedSize = uint32_t(size);
    return r;
  }
  // The record a row holds for the photo (the cache's mark on it), as Load Session keeps it.
  static PtpObjectInfoStruct rowOf(const PtpObjectInfoStruct& r) {
    PtpObjectInfoStruct row{};
    EXPECT_EQ(cacheGetPhotoRecord(r, &row), 1);
    return row;
  }
  // Each file of a folder with its bytes.
  static std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& f : list(folder)) out[f] = readText(folder + "/" + f);
    return out;
  }
  void loadWith(const std::string& saveFolder) { ASSERT_EQ(cacheLoad(cache.c_str(), saveFolder.c_str()), 1); }

  std::string other;  // a second save folder
};

// The user chooses another save folder that holds another photo of a saved photo's name
// (a folder per event, a second body's numbering): the earlier row never reads that photo,
// nor names its file. Back in the first folder, the row reads its own again. An identity an
// earlier build wrote (no folder in it) keeps reading the name in the save folder.
TEST_F(CacheSavedName, ANameBindsOnlyInTheFolderItsFileWasWrittenTo) {
  for (bool relaunch : {false, true}) {
    SCOPED_TRACE(relaunch ? "the folder chosen, then a launch" : "the folder chosen while running");
    load();
    const PtpObjectInfoStruct a = sized("IMG_0007.JPG", 1000, 9);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    ASSERT_EQ(*cacheStoreObject(a, bytes("photo a!!")), download + "//IMG_0007.JPG");
    const PtpObjectInfoStruct row = rowOf(a);
    writeText(other + "/IMG_0007.JPG", "another photo");

    if (relaunch) cacheLoad(nullptr, nullptr);
    ASSERT_NO_FATAL_FAILURE(loadWith(other));
    ASSERT_EQ(cacheSetDownloadDir(other.c_str()), 1);
    EXPECT_NE(read(row), "another photo");
    EXPECT_NE(read(a), "another photo");
    EXPECT_NE(cacheObjectPath(row).value_or("<none>"), other + "//IMG_0007.JPG");
    // The row's own file, where it was written, is still its own.
    EXPECT_EQ(read(row), "photo a!!");
    // A photo of the name saved now goes beside the other folder's, never over it.
    const PtpObjectInfoStruct b = sized("IMG_0007.JPG", 2000, 9, 8);
    ASSERT_EQ(cacheStoreRecord(b), 1);
    EXPECT_EQ(*cacheStoreObject(b, bytes("photo b!!")), other + "//IMG_0007_2.JPG");
    // Back in the first folder the row reads its own; its delete leaves the other folder's.
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(read(row), "photo a!!");
    ASSERT_EQ(cacheDelete(row), 1);
    EXPECT_EQ(readText(other + "/IMG_0007.JPG"), "another photo");
    EXPECT_FALSE(exists(download + "/IMG_0007.JPG"));
    unloadAndEmpty();
    std::filesystem::remove_all(other);
    std::filesystem::create_directory(other);
  }

  // An identity of an earlier build: its name is read in whatever folder is the save folder.
  load();
  const PtpObjectInfoStruct b = sized("IMG_0008.JPG", 1000, 9);
  ASSERT_EQ(cacheStoreRecord(b), 1);
  writeText(cache + "/IMG_0008.JPG.saved", "owned object IMG_0008.JPG\n");
  writeText(other + "/IMG_0008.JPG", "photo b!!");
  ASSERT_NO_FATAL_FAILURE(loadWith(other));
  EXPECT_EQ(read(b), "photo b!!");
}

// A name is kept from other photos while its file is there. Once the user has moved the file
// away, the next photo of that name is saved under it, into the folder it left; the earlier
// row never reads that photo (it reads nothing), across a launch too, and its delete leaves it.
TEST_F(CacheSavedName, ANameIsFreeOnceItsFileHasGone) {
  for (bool relaunch : {false, true}) {
    SCOPED_TRACE(relaunch ? "moved away between launches" : "moved away while running");
    load();
    const PtpObjectInfoStruct a = sized("DSC_0002.JPG", 1000, 9);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    ASSERT_EQ(*cacheStoreObject(a, bytes("photo a!!")), download + "//DSC_0002.JPG");
    const PtpObjectInfoStruct row = rowOf(a);
    // While its file is there, a later photo of the name takes another.
    const PtpObjectInfoStruct b = sized("DSC_0002.JPG", 2000, 9, 8);
    ASSERT_EQ(cacheStoreRecord(b), 1);
    ASSERT_EQ(*cacheStoreObject(b, bytes("photo b!!")), download + "//DSC_0002_2.JPG");

    ASSERT_EQ(::rename((download + "/DSC_0002.JPG").c_str(), (root + "/moved.JPG").c_str()), 0);
    ASSERT_EQ(::unlink((download + "/DSC_0002_2.JPG").c_str()), 0);
    if (relaunch) ASSERT_NO_FATAL_FAILURE(load());
    const PtpObjectInfoStruct c = sized("DSC_0002.JPG", 3000, 9, 9);
    ASSERT_EQ(cacheStoreRecord(c), 1);
    EXPECT_EQ(*cacheStoreObject(c, bytes("photo c!!")), download + "//DSC_0002.JPG");
    EXPECT_EQ(contents(download), (std::map<std::string, std::string>{{"DSC_0002.JPG", "photo c!!"}}));
    EXPECT_EQ(read(row), "<none>");
    EXPECT_EQ(read(c), "photo c!!");

    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(read(row), "<none>");
    EXPECT_EQ(read(c), "photo c!!");
    ASSERT_EQ(cacheDelete(row), 1);
    EXPECT_EQ(contents(download), (std::map<std::string, std::string>{{"DSC_0002.JPG", "photo c!!"}}));
    EXPECT_EQ(read(c), "photo c!!");
    unloadAndEmpty();
  }
}

// The user deleted a saved photo; the restarted device still holds it, and a click's check
// proved its bytes the row's own: it is saved again as the row's, under the row's own name,
// once, and the row reads it from there. Without that proof the bytes are another photo's,
// which takes the freed name; the row never reads them.
TEST_F(CacheSavedName, APhotoProvedTheRowsOwnIsSavedAgainAsTheRows) {
  for (bool proven : {true, false}) {
    SCOPED_TRACE(proven ? "proved the row's" : "not proved");
    load();
    const PtpObjectInfoStruct a = sized("BURST_I001.JPG", 1000, 9);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    ASSERT_EQ(*cacheStoreObject(a, bytes("photo a!!")), download + "//BURST_I001.JPG");
    const PtpObjectInfoStruct row = rowOf(a);
    ASSERT_EQ(::unlink((download + "/BURST_I001.JPG").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_EQ(read(row), "<none>");

    const std::optional<std::string> saved = cacheStoreObject(row, bytes("photo a!!"), proven);
    ASSERT_TRUE(saved);
    if (proven) {
      EXPECT_EQ(*saved, download + "//BURST_I001.JPG");
      EXPECT_EQ(contents(download), (std::map<std::string, std::string>{{"BURST_I001.JPG", "photo a!!"}}));
      EXPECT_EQ(read(row), "photo a!!");
      ASSERT_NO_FATAL_FAILURE(load());
      EXPECT_EQ(read(row), "photo a!!");
      EXPECT_EQ(cachePhotoEntries(a).size(), 1u);
    } else {
      EXPECT_EQ(*saved, download + "//BURST_I001.JPG");
      EXPECT_EQ(read(row), "<none>");
      EXPECT_EQ(cachePhotoEntries(a).size(), 2u);
    }
    unloadAndEmpty();
  }
}

// The cache no longer holds a saved photo's record (emptied, or let go) and the device
// sends that photo again: the file under its name that holds these very bytes is taken as
// its own, not copied to "_2". Other bytes under the name stay another photo's.
TEST_F(CacheSavedName, BytesAlreadySavedUnderTheirNameAreTakenNotCopied) {
  const struct {
    const char* what;
    const char* there;
    const char* expect;
  } cases[] = {
      {"the same bytes", "photo a!!", "IMG_0100.JPG"},
      {"other bytes", "photo x!!", "IMG_0100_2.JPG"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    load();
    writeText(download + "/IMG_0100.JPG", k.there);
    const PtpObjectInfoStruct a = sized("IMG_0100.JPG", 1000, 9);
    ASSERT_EQ(cacheStoreRecord(a), 1);
    EXPECT_EQ(*cacheStoreObject(a, bytes("photo a!!")), download + "//" + k.expect);
    EXPECT_EQ(list(download).size(), std::string(k.expect) == "IMG_0100.JPG" ? 1u : 2u);
    EXPECT_EQ(readText(download + "/IMG_0100.JPG"), k.there);
    EXPECT_EQ(read(a), "photo a!!");
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(read(a), "photo a!!");
    unloadAndEmpty();
  }
}

// A file that comes under the name a save has chosen, after its look and before its write
// ends (a card copied in by hand, a second computer on the share), is never replaced: the
// save takes a new free name. A photo, and a raw's preview beside its raw.
TEST_F(CacheSavedName, ASaveNeverReplacesAFileThatCameUnderItsName) {
  const struct {
    const char* what;
    const char* name;
    bool preview;
    const char* expect;
  } cases[] = {
      {"a photo", "IMG_0200.JPG", false, "IMG_0200_2.JPG"},
      {"a raw's preview", "IMG_0201.CR2", true, "IMG_0201.CR2_2.ext.jpg"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    load();
    PtpObjectInfoStruct r = sized(k.name, 1000, 9);
    if (k.preview) {
      r.objectFormat = 0xB103;
      ASSERT_EQ(cacheStoreRecord(r), 1);
      ASSERT_TRUE(cacheStoreObject(r, bytes("a raw!!!!")));
    }
    ASSERT_EQ(cacheStoreRecord(r), 1);
    const std::string target =
        download + "/" + (k.preview ? std::string(k.name) + ".ext.jpg" : std::string(k.name));
    cacheSetBeforeRenameHook([&](const std::string&) {
      if (!exists(target)) writeText(target, "the user's own file");
      return true;
    });
    std::optional<std::string> saved =
        k.preview ? cacheStoreExtractedJpeg(r, nullptr, bytes("the preview")) : cacheStoreObject(r, bytes("photo a!!"));
    cacheSetBeforeRenameHook(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(readText(target), "the user's own file");
    EXPECT_NE(std::filesystem::path(*saved).filename(), std::filesystem::path(target).filename());
    EXPECT_EQ(readText(*saved), k.preview ? "the preview" : "photo a!!");
    unloadAndEmpty();
  }
}

// A record let go whose saved name a later photo took once its file had gone, or whose file
// was written to another save folder than today's: Load Session's count tells each by its own
// file, in the folder it was written to.
TEST_F(CacheSavedName, APhotoLetGoIsToldByItsOwnFile) {
  load();
  const PtpObjectInfoStruct a = sized("IMG_0300.JPG", 1000, 9);
  const PtpObjectInfoStruct b = sized("IMG_0301.JPG", 1000, 9, 8);
  for (const auto& r : {a, b}) ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_TRUE(cacheStoreObject(a, bytes("photo a!!")));
  ASSERT_TRUE(cacheStoreObject(b, bytes("photo b!!")));
  // Both records let go, as the bound lets them go.
  for (const char* f : {"IMG_0300.JPG.obj", "IMG_0301.JPG.obj"})
    ASSERT_TRUE(cacheRemoveRecordFile(cache, f));
  ASSERT_NO_FATAL_FAILURE(load());
  ASSERT_EQ(cacheSavedFilesLetGo(a), std::vector<std::string>{download + "//IMG_0300.JPG"});

  // a's file leaves and a later photo takes its name.
  ASSERT_EQ(::unlink((download + "/IMG_0300.JPG").c_str()), 0);
  const PtpObjectInfoStruct c = sized("IMG_0300.JPG", 5000, 9, 9);
  ASSERT_EQ(cacheStoreRecord(c), 1);
  ASSERT_EQ(*cacheStoreObject(c, bytes("photo c!!")), download + "//IMG_0300.JPG");
  EXPECT_TRUE(cacheSavedFilesLetGo(a).empty());

  // Another save folder, with another photo of b's name: b is told by its own file.
  writeText(other + "/IMG_0301.JPG", "another photo");
  ASSERT_NO_FATAL_FAILURE(loadWith(other));
  EXPECT_EQ(cacheSavedFilesLetGo(b), std::vector<std::string>{download + "//IMG_0301.JPG"});
}

}  // namespace cache_saved_name_test

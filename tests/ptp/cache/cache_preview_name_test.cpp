// Where a raw's preview is saved: beside the file its raw was saved under, whether it is
// cut here (cacheStoreExtractedJpeg) or pushed by the device (a whole object whose record
// is the raw's with ".ext.jpg" added to the name).
#include "ptp/base/filetypes.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace {

using CachePreviewNameTest = CacheTest;

PtpObjectInfoStruct rawRecord() {
  PtpObjectInfoStruct r = CacheTest::record("IMG_0005.CR2", 5, 2000);
  r.objectFormat = kFormatCr2;
  return r;
}

PtpObjectInfoStruct grown(PtpObjectInfoStruct r) {
  objectInfoSetFileName(r, objectInfoFileName(r) + ".ext.jpg");
  return r;
}

// Stores the preview as it comes; the path it was saved at, or empty.
std::string storePreview(const PtpObjectInfoStruct& raw, bool pushed, const std::string& bytes) {
  auto path = pushed ? cacheStoreObject(grown(raw), CacheTest::bytes(bytes))
                     : cacheStoreExtractedJpeg(raw, nullptr, CacheTest::bytes(bytes));
  return path ? *path : std::string();
}

// An earlier photo's "IMG_0005.CR2" is in the save folder, so this raw is saved under
// another name: with no prefix "IMG_0005_2.CR2", with a numbering prefix "trip_1.CR2". Its
// preview takes that name; a pushed one takes no number of its own.
TEST_F(CachePreviewNameTest, APreviewTakesTheNameItsRawWasSavedUnder) {
  for (bool prefix : {false, true}) {
    for (bool pushed : {false, true}) {
      SCOPED_TRACE(std::string(prefix ? "prefix, " : "") + (pushed ? "pushed" : "cut"));
      TearDown();
      SetUp();
      writeText(download + "/IMG_0005.CR2", "earlier photo");
      load();
      if (prefix) {
        ASSERT_EQ(cacheSetDownloadNaming("trip", false), 1);
      }
      const PtpObjectInfoStruct raw = rawRecord();
      ASSERT_EQ(cacheStoreRecord(raw), 1);
      auto rawPath = cacheStoreObject(raw, bytes("raw"));
      const std::string rawName = prefix ? "trip_1.CR2" : "IMG_0005_2.CR2";
      ASSERT_EQ(rawPath.value_or(""), download + "//" + rawName);

      EXPECT_EQ(storePreview(raw, pushed, "preview"), download + "//" + rawName + ".ext.jpg");
      EXPECT_EQ(readText(download + "/" + rawName + ".ext.jpg"), "preview");
      if (prefix) {
        EXPECT_EQ(cacheStoreObject(record("IMG_0006.JPG", 6), bytes("next")).value_or(""), download + "//trip_2.JPG");
      }
      EXPECT_EQ(readText(download + "/IMG_0005.CR2"), "earlier photo");
    }
  }
}

// Without a file of its raw's in the save folder, a preview keeps the device's name: the
// raw was not saved whole, or was saved into a save folder the user has since left. A
// card's own JPEG file whose name happens to end so is no pushed preview.
TEST_F(CachePreviewNameTest, APreviewWithoutItsRawsFileInTheSaveFolderKeepsTheDevicesName) {
  enum class Raw { NotSaved, SavedElsewhere, SavedBesideACardJpeg };
  struct Case {
    const char* label;
    Raw raw;
    bool pushed;
  };
  for (const Case& c : {Case{"not saved, cut", Raw::NotSaved, false}, Case{"not saved, pushed", Raw::NotSaved, true},
                        Case{"folder left, cut", Raw::SavedElsewhere, false},
                        Case{"folder left, pushed", Raw::SavedElsewhere, true},
                        Case{"card JPEG", Raw::SavedBesideACardJpeg, true}}) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    writeText(download + "/IMG_0005.CR2", "earlier photo");
    load();
    const PtpObjectInfoStruct raw = rawRecord();
    ASSERT_EQ(cacheStoreRecord(raw), 1);
    std::string folder = download;
    if (c.raw != Raw::NotSaved) {
      ASSERT_EQ(cacheStoreObject(raw, bytes("raw")).value_or(""), download + "//IMG_0005_2.CR2");
    }
    if (c.raw == Raw::SavedElsewhere) {
      folder = root + "/d2";
      std::filesystem::create_directory(folder);
      ASSERT_EQ(cacheSetDownloadDir(folder.c_str()), 1);
    }
    std::string saved;
    if (c.raw == Raw::SavedBesideACardJpeg) {
      PtpObjectInfoStruct jpeg = grown(raw);
      jpeg.objectFormat = kFormatJpeg;
      saved = cacheStoreObject(jpeg, bytes("card jpeg")).value_or("");
    } else {
      saved = storePreview(raw, c.pushed, "preview");
    }
    EXPECT_EQ(saved, folder + "//IMG_0005.CR2.ext.jpg");
  }
}

}  // namespace

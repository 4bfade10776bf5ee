#include "ptp/base/local_name.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace {

using CacheStoreTest = CacheTest;

TEST_F(CacheStoreTest, SameCaptureDateRewritesTheRecordAndKeepsCompanions) {
  load();
  PtpObjectInfoStruct r = record("IMG_1.JPG");
  r.objectCompressedSize = 5000;  // a device's record knows its size: with its date, it names the photo
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb")), 1);
  r.rating = 3;
  ASSERT_EQ(cacheStoreRecord(r), 1);
  EXPECT_EQ(cacheCount(), 1u);
  // Unknown date: it may be another photo of that name and size (a second body's), so it
  // is kept apart from the one that holds a thumbnail, whose record and files stay.
  r.captureDate = 0;
  r.rating = 1;
  ASSERT_EQ(cacheStoreRecord(r), 1);
  EXPECT_EQ(cacheCount(), 2u);
  PtpObjectInfoStruct onDisk{};
  ASSERT_EQ(cacheReadRecordFile(cache + "/IMG_1.JPG.obj", &onDisk), 1);
  EXPECT_EQ(onDisk.rating, 3u);
  EXPECT_EQ(onDisk.captureDate, 1000u);
  EXPECT_EQ(readText(cache + "/IMG_1.JPG.thumb"), "thumb");
}

// A new capture date under a cached name is another photo (a card reused, a device that
// restarted): each keeps its own record, cache files and saved photo, whichever comes first.
TEST_F(CacheStoreTest, ANewCaptureDateIsAnotherPhotoAndBothKeepTheirOwnFiles) {
  load();
  PtpObjectInfoStruct old = record("IMG_1.JPG", 7, 1000);
  cacheStoreRecord(old);
  cacheStoreThumb(old, bytes("old thumb"));
  cacheStoreEdit(old, bytes("old edit"));
  ASSERT_EQ(*cacheStoreObject(old, bytes("old photo")), download + "//IMG_1.JPG");
  ASSERT_EQ(cacheStoreModifiedJpeg(old, bytes("old mod")), 1);

  PtpObjectInfoStruct fresh = record("IMG_1.JPG", 7, 2000);  // the same handle and name
  ASSERT_EQ(cacheStoreRecord(fresh), 1);
  EXPECT_EQ(cacheCount(), 2u);
  EXPECT_EQ(readText(cache + "/IMG_1.JPG.thumb"), "old thumb");
  EXPECT_EQ(readText(cache + "/IMG_1.JPG.edit"), "old edit");
  PtpObjectInfoStruct onDisk{};
  ASSERT_EQ(cacheReadRecordFile(cache + "/IMG_1.JPG%o2.obj", &onDisk), 1);
  EXPECT_EQ(onDisk.captureDate, 2000u);

  // The new photo is not the old one: nothing of the old one is adopted or overwritten.
  EXPECT_FALSE(cacheObjectPath(fresh));
  EXPECT_FALSE(cacheModifiedJpegPath(fresh));
  EXPECT_FALSE(cacheBestImagePath(fresh, true));
  std::vector<uint8_t> out;
  EXPECT_EQ(cacheReadThumb(fresh, out), 0);
  ASSERT_EQ(cacheStoreThumb(fresh, bytes("new thumb")), 1);
  EXPECT_EQ(readText(cache + "/IMG_1.JPG.thumb"), "old thumb");
  auto path = cacheStoreObject(fresh, bytes("new photo"));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, download + "//IMG_1_2.JPG");
  EXPECT_EQ(readText(download + "/IMG_1.JPG"), "old photo");
  EXPECT_EQ(*cacheObjectPath(fresh), *path);
  ASSERT_EQ(cacheReadObject(fresh, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "new photo");
  ASSERT_EQ(cacheStoreModifiedJpeg(fresh, bytes("new mod")), 1);
  EXPECT_EQ(readText(download + "/IMG_1.JPG.mod.jpg"), "old mod");
  EXPECT_EQ(readText(*cacheBestImagePath(fresh, false)), "new mod");

  // Each record reads its own, also by the old one's record after the new one came.
  ASSERT_EQ(cacheReadObject(old, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "old photo");
  ASSERT_EQ(cacheReadThumb(old, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "old thumb");

  // The same bytes again keep the photo's file; other bytes under its record are another
  // photo, saved beside it, never over it.
  ASSERT_EQ(*cacheStoreObject(fresh, bytes("new photo")), *path);
  const std::string third = *cacheStoreObject(fresh, bytes("new photo 2"));
  EXPECT_EQ(third, download + "//IMG_1_3.JPG");
  EXPECT_EQ(readText(*path), "new photo");
  EXPECT_EQ(list(download).size(), 5u);

  // Only an explicit delete removes saved files, and only the photo's own.
  EXPECT_EQ(cacheDelete(fresh), 1);
  EXPECT_FALSE(exists(third));
  EXPECT_EQ(readText(*path), "new photo");
  EXPECT_EQ(cacheDelete(fresh), 1);
  EXPECT_FALSE(exists(*path));
  EXPECT_EQ(list(download), (std::set<std::string>{"IMG_1.JPG", "IMG_1.JPG.mod.jpg"}));
  EXPECT_EQ(list(cache), (std::set<std::string>{"IMG_1.JPG.obj", "IMG_1.JPG.thumb", "IMG_1.JPG.edit",
                                                "IMG_1.JPG.saved"}));
  ASSERT_EQ(cacheReadObject(old, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "old photo");
}

// Two photos of one name and size without a capture date (as a Sony body's records):
// the second one's other bytes are another photo, saved beside the first one's file, and
// across a restart. A record the cache hands out marked finds its very photo; the mark is
// never written to a record file nor sent to the device. The same bytes again keep one file.
TEST_F(CacheStoreTest, UndatedPhotosOfOneNameAndSizeAreToldApartByTheirBytes) {
  load();
  const std::string first = "the first photo", second = "the other photo";
  PtpObjectInfoStruct r = record("DSC01.JPG", 4, 0);
  r.objectCompressedSize = uint32_t(first.size());
  r.fieldPad1 = 0x12345678;  // whatever the device sent: kept as it was
  ASSERT_EQ(cacheStoreRecord(r), 1);
  ASSERT_EQ(*cacheStoreObject(r, bytes(first)), download + "//DSC01.JPG");
  ASSERT_EQ(*cacheStoreObject(r, bytes(first)), download + "//DSC01.JPG");  // the same bytes: nothing new
  ASSERT_EQ(*cacheStoreObject(r, bytes(second)), download + "//DSC01_2.JPG");
  EXPECT_EQ(readText(download + "/DSC01.JPG"), first);
  EXPECT_EQ(readText(download + "/DSC01_2.JPG"), second);
  EXPECT_EQ(list(download).size(), 2u);

  for (bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "in one run");
    if (restarted) load();
    std::vector<uint8_t> read;
    // Unmarked, the record finds the later photo.
    ASSERT_EQ(cacheReadObject(r, read), 1);
    EXPECT_EQ(std::string(read.begin(), read.end()), second);
    PtpObjectInfoStruct a{}, b{};
    ASSERT_EQ(cacheGetPhotoRecord(r, &b), 1);
    EXPECT_EQ(objectInfoPhotoMark(b), 2u);
    a = b;
    objectInfoSetPhotoMark(a, 1);
    ASSERT_EQ(cacheReadObject(a, read), 1);
    EXPECT_EQ(std::string(read.begin(), read.end()), first);
    ASSERT_EQ(cacheReadObject(b, read), 1);
    EXPECT_EQ(std::string(read.begin(), read.end()), second);
    // Stored back marked: the record file is the device's record, the mark left out.
    a.rating = 3;
    ASSERT_EQ(cacheStoreRecord(a), 1);
    PtpObjectInfoStruct onDisk{};
    ASSERT_EQ(cacheReadRecordFile(cache + "/DSC01.JPG.obj", &onDisk), 1);
    EXPECT_EQ(onDisk.rating, 3u);
    EXPECT_EQ(onDisk.fieldPad1, 0x12345678u);
    EXPECT_FALSE(objectInfoPhotoMark(onDisk));
    PtpObjectInfoStruct out = a;
    ptpObjectInfoHook(out);
    EXPECT_FALSE(objectInfoPhotoMark(out));
  }
}

// A device sends record, thumbnail, then the photo. For records that cannot tell two photos
// apart, the second one's thumbnail lands on the first entry before its bytes prove it
// another photo: that thumbnail does not stay the first photo's. One that came before the
// first photo's own bytes, or that the viewer made from its file (a marked record), does.
TEST_F(CacheStoreTest, AThumbnailOfTheNextUndatedPhotoDoesNotStayTheEarlierOnes) {
  struct Case {
    const char* what;
    bool thumbAfterFirstPhoto;
    bool marked;  // stored with the entry's mark, as "Load Session" stores one it made
    bool kept;
  };
  const Case cases[] = {{"the device's, sent before the second photo", true, false, false},
                        {"made by the viewer from the first photo's file", true, true, true},
                        {"sent before the first photo", false, false, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    const std::string name = "DSC0" + std::to_string(++n) + ".JPG";
    PtpObjectInfoStruct r = record(name, uint32_t(10 + n), 0);
    r.objectCompressedSize = 15;
    ASSERT_EQ(cacheStoreRecord(r), 1);
    if (!c.thumbAfterFirstPhoto) {
      ASSERT_EQ(cacheStoreThumb(r, bytes("thumb")), 1);
    }
    ASSERT_TRUE(cacheStoreObject(r, bytes("the first photo")));
    PtpObjectInfoStruct marked{};
    ASSERT_EQ(cacheGetPhotoRecord(r, &marked), 1);
    if (c.thumbAfterFirstPhoto) {
      ASSERT_EQ(cacheStoreThumb(c.marked ? marked : r, bytes("thumb")), 1);
    }
    ASSERT_TRUE(cacheStoreObject(r, bytes("the other photo")));
    std::vector<uint8_t> thumb;
    EXPECT_EQ(cacheReadThumb(marked, thumb) == 1, c.kept);
    EXPECT_EQ(std::filesystem::exists(cache + "/" + name + ".thumb"), c.kept);
  }
}

TEST_F(CacheStoreTest, ExplicitDeleteRemovesEverythingOfTheObject) {
  // An entry of this run whose mark never went out leaves nothing; one loaded from the
  // folder (an earlier run may have handed out its mark) leaves the empty mark of its stem.
  for (const bool reloaded : {false, true}) {
    SCOPED_TRACE(reloaded ? "loaded from the folder" : "made in this run");
    load();
    PtpObjectInfoStruct r = record("IMG_1.JPG");
    cacheStoreRecord(r);
    cacheStoreObject(r, bytes("p"));
    cacheStoreModifiedJpeg(r, bytes("m"));
    cacheStoreExtractedJpeg(r, nullptr, bytes("e"));
    cacheStoreThumb(r, bytes("t"));
    cacheStoreSmall(r, bytes("s"));
    EXPECT_EQ(cacheHasSmall(r), 1);
    if (reloaded) load();
    EXPECT_EQ(cacheDelete(r), 1);
    EXPECT_EQ(list(cache), reloaded ? std::set<std::string>{"Retired"} : std::set<std::string>{});
    if (reloaded) EXPECT_EQ(list(cache + "/Retired"), std::set<std::string>{"IMG_1.JPG.gone"});
    EXPECT_TRUE(list(download).empty());
    EXPECT_EQ(cacheDelete(r), 0);
    unloadAndEmpty();
  }
}

TEST_F(CacheStoreTest, DeletingByAnEmptyNameIsRefused) {
  load();
  cacheStoreRecord(record("A.JPG", kObjectIdNone));
  EXPECT_EQ(cacheDelete(record("", kObjectIdNone)), 0);
  EXPECT_EQ(cacheCount(), 1u);
  EXPECT_EQ(cacheStoreRecord(record("", kObjectIdNone)), 0);
}

TEST_F(CacheStoreTest, DownloadCounterRescanTakesTheLargestNumberPlusOne) {
  for (const char* n : {"trip_7.JPG", "trip_12.NEF", "trip_x.JPG", "trip_3", "trip_99999999999.JPG",
                        "trip_4294967295.JPG", "tri_50.JPG", "trip_12a.JPG"})
    writeText(download + "/" + n, "");
  std::filesystem::create_directory(download + "/trip_40");  // not a regular file
  load();
  ASSERT_EQ(cacheSetDownloadNaming("trip", false), 1);
  EXPECT_EQ(cacheDownloadCounter(), 13u);
  PtpObjectInfoStruct r = record("DSC_0001.NEF");
  EXPECT_EQ(*cacheStoreObject(r, bytes("a")), download + "//trip_13.NEF");
  EXPECT_EQ(*cacheStoreObject(record("NOEXT", 8), bytes("b")), download + "//trip_14");
  // A rescan never lowers the counter.
  ASSERT_EQ(cacheSetDownloadDir(download.c_str()), 1);
  EXPECT_EQ(cacheDownloadCounter(), 15u);
  // An existing file under the next number is not overwritten.
  writeText(download + "/trip_15.JPG", "user's");
  EXPECT_EQ(*cacheStoreObject(record("C.JPG", 9), bytes("c")), download + "//trip_15_2.JPG");
  EXPECT_EQ(readText(download + "/trip_15.JPG"), "user's");

  ASSERT_EQ(cacheSetDownloadNaming("trip", true), 1);
  EXPECT_EQ(*cacheStoreObject(record("D.JPG", 10), bytes("d")), download + "//trip_D.JPG");
  ASSERT_EQ(cacheSetDownloadNaming(nullptr, false), 1);
  EXPECT_EQ(cacheDownloadCounter(), 0u);
}

TEST_F(CacheStoreTest, ThumbWithANewOrientationRewritesTheRecordFirst) {
  load();
  PtpObjectInfoStruct r = record("IMG_1.JPG");
  r.orientation = 1;
  cacheStoreRecord(r);
  r.orientation = 6;
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb")), 1);
  PtpObjectInfoStruct onDisk{};
  ASSERT_EQ(cacheReadRecordFile(cache + "/IMG_1.JPG.obj", &onDisk), 1);
  EXPECT_EQ(onDisk.orientation, 6);
  // Orientation 1 does not count as set: the cached 6 stays, and reading gives it back.
  r.orientation = 1;
  ASSERT_EQ(cacheStoreThumb(r, bytes("thumb")), 1);
  PtpObjectInfoStruct asked = record("IMG_1.JPG");
  std::vector<uint8_t> out;
  ASSERT_EQ(cacheReadThumb(asked, out), 1);
  EXPECT_EQ(asked.orientation, 6);
}

TEST_F(CacheStoreTest, LookupByNameIsCaselessAndPrefersTheExactName) {
  load();
  cacheStoreRecord(record("IMG_1", kObjectIdNone));
  cacheStoreThumb(record("IMG_1", kObjectIdNone), bytes("short"));
  PtpObjectInfoStruct asked = record("img_1.jpg", kObjectIdNone);
  auto hit = cacheFind(asked, false);
  ASSERT_TRUE(hit);
  EXPECT_STREQ(hit->fileName, "IMG_1");
  cacheStoreRecord(record("IMG_1.JPG", kObjectIdNone));
  cacheStoreThumb(record("IMG_1.JPG", kObjectIdNone), bytes("own"));
  std::vector<uint8_t> out;
  PtpObjectInfoStruct exact = record("IMG_1.JPG", kObjectIdNone);
  ASSERT_EQ(cacheReadThumb(exact, out), 1);
  EXPECT_EQ(std::string(out.begin(), out.end()), "own");
  EXPECT_EQ(cacheCount(), 2u);
}

TEST_F(CacheStoreTest, AReusedHandleForAnotherFileDoesNotHideIt) {
  load();
  cacheStoreRecord(record("OLD.JPG", 5, 1));
  cacheStoreThumb(record("OLD.JPG", 5, 1), bytes("old"));
  ASSERT_EQ(cacheStoreRecord(record("NEW.JPG", 5, 1)), 1);
  PtpObjectInfoStruct asked = record("", 5);
  EXPECT_STREQ(cacheFind(asked, false)->fileName, "NEW.JPG");
  EXPECT_TRUE(exists(cache + "/OLD.JPG.obj"));  // its files stay for a later session
  EXPECT_TRUE(exists(cache + "/OLD.JPG.thumb"));
}

TEST_F(CacheStoreTest, HostileNamesStayInsideTheFoldersAndNeverCollide) {
  load();
  const std::vector<std::string> names = {"../x",  "a/b", "a_b", "a%2Fb", "..", ".", "/",
                                          std::string(300, 'n'), ".kvtmp.abcdef", "../../etc/passwd"};
  uint32_t handle = 100;
  for (const auto& n : names) {
    PtpObjectInfoStruct r = record(n, handle++);
    ASSERT_EQ(cacheStoreRecord(r), 1) << n;
    ASSERT_TRUE(cacheStoreObject(r, bytes("object " + n))) << n;
    ASSERT_EQ(cacheStoreThumb(r, bytes("thumb " + n)), 1) << n;
    ASSERT_EQ(cacheStoreModifiedJpeg(r, bytes("mod " + n)), 1) << n;
    ASSERT_TRUE(cacheStoreExtractedJpeg(r, r.fileName, bytes("ext " + n))) << n;
    ASSERT_TRUE(cacheStoreExtractedJpeg(r, "../given", bytes("given " + n))) << n;
  }
  EXPECT_EQ(list(root), (std::set<std::string>{"c", "d"}));
  for (const auto& f : list(cache)) EXPECT_LE(f.size(), 255u);
  EXPECT_EQ(list(cache).size(), 3 * names.size());  // record, thumbnail, identity
  EXPECT_EQ(list(download).size(), 4 * names.size());

  // Each object reads back its own bytes, also after a reload (the record keeps the
  // device's own name).
  load();
  EXPECT_EQ(cacheCount(), names.size());
  handle = 100;
  for (const auto& n : names) {
    PtpObjectInfoStruct r = record(n, handle++);
    auto cached = cacheFind(r, false);
    ASSERT_TRUE(cached) << n;
    EXPECT_EQ(objectInfoFileName(*cached), n.substr(0, 255));
    std::vector<uint8_t> out;
    ASSERT_EQ(cacheReadObject(r, out), 1) << n;
    EXPECT_EQ(std::string(out.begin(), out.end()), "object " + n);
    ASSERT_EQ(cacheReadThumb(r, out), 1) << n;
    EXPECT_EQ(std::string(out.begin(), out.end()), "thumb " + n);
  }
  for (const auto& n : names) {
    PtpObjectInfoStruct r = record(n, 0);
    r.objectId = kObjectIdNone;
    cacheDelete(r);
  }
  EXPECT_EQ(list(root), (std::set<std::string>{"c", "d"}));
}

TEST_F(CacheStoreTest, TrimRemovesOnlyCacheFilesEvenWhenTheFoldersAreOne) {
  ASSERT_EQ(cacheLoad(cache.c_str(), nullptr), 1);  // downloads go to the cache folder
  PtpObjectInfoStruct r = record("IMG_1.JPG");
  cacheStoreRecord(r);
  std::string big(3 << 20, 'x');
  ASSERT_TRUE(cacheStoreObject(r, bytes(big)));
  cacheStoreThumb(r, bytes(big));
  EXPECT_GE(cacheTrim(1, 2), 1);
  EXPECT_FALSE(exists(cache + "/IMG_1.JPG.thumb"));
  EXPECT_TRUE(exists(cache + "/IMG_1.JPG"));
}

// With the downloads in the cache folder, a device name that ends like one of the cache's
// own files ("IMG_0001.JPG.obj" beside the record of "IMG_0001.JPG") would be replaced or
// removed by that file: such a photo is refused, never half kept.
TEST_F(CacheStoreTest, WhenTheFoldersAreOneNoPhotoIsSavedUnderANameOfTheCachesOwn) {
  std::filesystem::create_directory_symlink(cache, root + "/to-c");
  for (const char* downloadTo : {"", "c", "to-c"}) {
    SCOPED_TRACE(downloadTo);
    const std::string folder = *downloadTo ? root + "/" + downloadTo : std::string();
    for (const char* name : {"IMG_0001.JPG.obj", "IMG_0001.JPG.thumb", "IMG_0001.JPG.edit", "IMG_0001.JPG.small",
                             "IMG_0001.JPG.saved"}) {
      // Each name in a cache of its own: a deleted entry's stem is never given again.
      unloadAndEmpty();
      ASSERT_EQ(cacheLoad(cache.c_str(), folder.c_str()), 1);
      const PtpObjectInfoStruct photo = record(name, 1, 1000), next = record("IMG_0001.JPG", 2, 2000);
      const std::string bytesOfPhoto(5000, 'p');
      const auto saved = cacheStoreObject(photo, bytes(bytesOfPhoto));
      ASSERT_EQ(cacheStoreRecord(next), 1);
      ASSERT_EQ(cacheStoreThumb(next, bytes("thumb")), 1);
      ASSERT_EQ(cacheStoreEdit(next, bytes("edit")), 1);
      ASSERT_EQ(cacheStoreSmall(next, bytes("small")), 1);
      if (saved) {
        const std::string now = readText(*saved);
        EXPECT_TRUE(now == bytesOfPhoto) << name << ": the photo was replaced, now " << now.size() << " bytes";
      }
      EXPECT_FALSE(saved) << name;
      EXPECT_FALSE(cacheObjectPath(photo)) << name << ": a file of the cache's own taken for the photo";
      EXPECT_EQ(readText(cache + "/IMG_0001.JPG.thumb"), "thumb");
      EXPECT_EQ(cacheDelete(photo), 0) << name << ": a store that saved nothing leaves no entry";
      ASSERT_EQ(cacheDelete(next), 1);
    }
    // Any other name is saved there as before.
    unloadAndEmpty();
    ASSERT_EQ(cacheLoad(cache.c_str(), folder.c_str()), 1);
    const PtpObjectInfoStruct plain = record("IMG_0002.JPG", 3);
    ASSERT_TRUE(cacheStoreObject(plain, bytes("plain")));
    EXPECT_EQ(readText(cache + "/IMG_0002.JPG"), "plain");
    ASSERT_EQ(cacheDelete(plain), 1);
  }
}

}  // namespace

// A photo whose record the cache let go (past the bound of records at a launch, or by the
// start-up prune) leaves its saved file in the save folder, and the file stays that photo's:
// a later entry whose record has the same name and size never takes it by name, a later
// save never replaces it, and every launch after finds it so.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

#include "ptp/cache/cache_save_queue.h"
#include "ptp/cache/cache_state.h"
#include "tests/ptp/cache/cache_fixture.h"

namespace cache_trimmed_saved_file_test {

class CacheTrimmedSavedFile : public CacheTest {
 protected:
  void TearDown() override {
    cacheGiveUpRefusedSaves();
    CacheTest::TearDown();
  }

  // A new launch: the process's memory (held saves, marks, stems) is gone, the folders stay.
  void relaunch() {
    cacheGiveUpRefusedSaves();
    cacheLoad(nullptr, nullptr);
    cacheClear();
    load();
  }

  static constexpr size_t kPhotoBytes = 40;
  static std::string photo(char fill) { return std::string(kPhotoBytes, fill); }

  static std::string objectOf(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (cacheReadObject(r, out) != 1) return "(nothing)";
    const std::string got(out.begin(), out.end());
    if (got == photo('a')) return "first photo";
    if (got == photo('b')) return "second photo";
    return "other bytes";
  }

  // The share session's save of a photo: queued, then waited for.
  static void queueSave(const PtpObjectInfoStruct& r, const std::string& text) {
    auto kept = std::make_shared<std::string>(text);
    CacheSave s;
    s.record = r;
    s.bytes = {reinterpret_cast<const uint8_t*>(kept->data()), kept->size()};
    s.keeper = kept;
    cacheQueueSave(std::move(s));
    ASSERT_TRUE(cacheWaitForSaves(std::chrono::milliseconds(20000)));
  }

  // Records of other names up to the bound, read after `recordFile`, then a launch lets
  // `recordFile` go (from the table; from the folder when `removed`); the fillers then go too.
  void passTheBound(const std::string& recordFile, bool removed = true) {
    size_t others = 0;
    for (const std::string& n : list(cache)) others += n.ends_with(".obj") && cache + "/" + n != recordFile;
    const size_t fillers = cacheRecordLimit - others;
    for (size_t i = 0; i < fillers; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "LONG_%04zu.JPG", i);
      ASSERT_EQ(cacheStoreRecord(record(name, uint32_t(1000 + i), 2000 + i)), 1);
    }
    const time_t then = ::time(nullptr) - 3600;
    const timespec times[2] = {{then, 0}, {then - 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recordFile.c_str(), times, 0), 0) << recordFile;
    relaunch();
    ASSERT_EQ(exists(recordFile), !removed);
    ASSERT_EQ(cacheCount(), cacheRecordLimit);
    for (size_t i = 0; i < fillers; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "LONG_%04zu.JPG", i);
      ASSERT_EQ(cacheDelete(record(name, uint32_t(1000 + i), 2000 + i)), 1);
    }
  }

  // The start-up prune's removal of a record, as the viewer makes it before the load.
  void prune(const std::string& recordName, bool removed = true) {
    cacheLoad(nullptr, nullptr);
    cacheClear();
    ASSERT_EQ(cacheRemoveRecordFile(cache, recordName), removed);
    load();
  }
};

// Two photos of one name, handle and size, at other seconds and with no capture time in
// their bytes: nothing but the record's second tells them apart.
TEST_F(CacheTrimmedSavedFile, ALaterLookAlikeNeverTakesTheSavedFileOfARecordLetGo) {
  PtpObjectInfoStruct first = record("IMG_0003.JPG", 1, 1700000000);
  first.objectCompressedSize = uint32_t(kPhotoBytes);
  PtpObjectInfoStruct second = record("IMG_0003.JPG", 1, 1700001000);
  second.objectCompressedSize = uint32_t(kPhotoBytes);
  const std::string away = download + ".away";

  enum class LetGo { PastTheBound, Pruned };
  enum class SecondCame {
    SaveRefusedWhileFolderAway,  // its entry could not see the file under its name
    RecordWhileFolderAway,
    RecordBeforeTheFirstWasSaved,  // its entry was made when no file had the name
  };
  struct Case {
    const char* what;
    LetGo letGo;
    SecondCame came;
  } cases[] = {
      {"past the bound, save refused while the folder was away", LetGo::PastTheBound,
       SecondCame::SaveRefusedWhileFolderAway},
      {"past the bound, record while the folder was away", LetGo::PastTheBound, SecondCame::RecordWhileFolderAway},
      {"past the bound, record before the first was saved", LetGo::PastTheBound,
       SecondCame::RecordBeforeTheFirstWasSaved},
      {"pruned, save refused while the folder was away", LetGo::Pruned, SecondCame::SaveRefusedWhileFolderAway},
      {"pruned, record while the folder was away", LetGo::Pruned, SecondCame::RecordWhileFolderAway},
      {"pruned, record before the first was saved", LetGo::Pruned, SecondCame::RecordBeforeTheFirstWasSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    ASSERT_EQ(cacheStoreRecord(first), 1);
    if (c.came == SecondCame::RecordBeforeTheFirstWasSaved) {
      ASSERT_EQ(cacheStoreRecord(second), 1);
    }
    ASSERT_TRUE(cacheStoreObject(first, bytes(photo('a'))));
    ASSERT_EQ(readText(download + "/IMG_0003.JPG"), photo('a'));
    std::string firstsRecord;
    for (const CachePhotoEntry& e : cachePhotoEntries(first))
      if (objectOf(e.record) == "first photo") firstsRecord = e.recordFile;
    ASSERT_FALSE(firstsRecord.empty());

    if (c.letGo == LetGo::PastTheBound) {
      ASSERT_NO_FATAL_FAILURE(passTheBound(cache + "/" + firstsRecord));
    } else {
      ASSERT_NO_FATAL_FAILURE(prune(firstsRecord));
    }

    if (c.came != SecondCame::RecordBeforeTheFirstWasSaved) {
      ASSERT_EQ(::rename(download.c_str(), away.c_str()), 0);
      // As the share session does: the record first, then the photo's save.
      ASSERT_EQ(cacheStoreRecord(second), 1);
      if (c.came == SecondCame::SaveRefusedWhileFolderAway) {
        ASSERT_NO_FATAL_FAILURE(queueSave(second, photo('b')));
        EXPECT_EQ(cacheRefusedSaves().size(), 1u);
      }
      ASSERT_EQ(::rename(away.c_str(), download.c_str()), 0);
    }

    relaunch();
    EXPECT_EQ(objectOf(second), "(nothing)") << "the second photo's record reads the first photo's file";
    EXPECT_EQ(readText(download + "/IMG_0003.JPG"), photo('a'));
    // Its own photo, saved now, goes beside the first's.
    ASSERT_TRUE(cacheStoreObject(second, bytes(photo('b'))));
    EXPECT_EQ(objectOf(second), "second photo");
    EXPECT_EQ(readText(download + "/IMG_0003.JPG"), photo('a')) << "the first photo's file was replaced";
    // Deleting the second photo leaves the first's file.
    relaunch();
    EXPECT_EQ(objectOf(second), "second photo");
    ASSERT_EQ(cacheDelete(second), 1);
    EXPECT_EQ(readText(download + "/IMG_0003.JPG"), photo('a')) << "the second's delete removed the first's file";
    relaunch();
    EXPECT_EQ(objectOf(second), "(nothing)");
    unloadAndEmpty();
  }
}

// Where the saved names cannot be kept (here the retired stem's file cannot be written),
// the record and its identity stay as they were: a later launch finds the photo's file its own.
TEST_F(CacheTrimmedSavedFile, ARecordWhoseSavedNamesCannotBeKeptStays) {
  PtpObjectInfoStruct first = record("IMG_0003.JPG", 1, 1700000000);
  first.objectCompressedSize = uint32_t(kPhotoBytes);
  for (const bool pastTheBound : {true, false}) {
    SCOPED_TRACE(pastTheBound ? "past the bound" : "pruned");
    load();
    ASSERT_EQ(cacheStoreRecord(first), 1);
    ASSERT_TRUE(cacheStoreObject(first, bytes(photo('a'))));
    ASSERT_TRUE(exists(cache + "/IMG_0003.JPG.saved"));
    std::filesystem::create_directories(cache + "/Retired/IMG_0003.JPG.gone");
    if (pastTheBound) {
      ASSERT_NO_FATAL_FAILURE(passTheBound(cache + "/IMG_0003.JPG.obj", false));
    } else {
      ASSERT_NO_FATAL_FAILURE(prune("IMG_0003.JPG.obj", false));
    }
    EXPECT_TRUE(exists(cache + "/IMG_0003.JPG.obj"));
    EXPECT_TRUE(exists(cache + "/IMG_0003.JPG.saved"));
    std::filesystem::remove(cache + "/Retired/IMG_0003.JPG.gone");
    relaunch();
    EXPECT_EQ(objectOf(first), "first photo");
    unloadAndEmpty();
  }
}

// A saved name is kept from other photos while its file is in the save folder, and no
// longer: once the user moved it away, the next photo of that name is saved under it. A file
// that no identity records (a build that kept no names left it so) is never taken by a
// look-alike on its length: undated, or dated with no capture time in the file to confirm it.
TEST_F(CacheTrimmedSavedFile, AKeptNameIsFreeOnceItsFileLeftAndALengthAloneNeverTakesAFile) {
  PtpObjectInfoStruct first = record("IMG_0003.JPG", 1, 1700000000);
  first.objectCompressedSize = uint32_t(kPhotoBytes);
  PtpObjectInfoStruct dated = record("IMG_0003.JPG", 1, 1700001000);
  dated.objectCompressedSize = uint32_t(kPhotoBytes);
  PtpObjectInfoStruct undated = record("IMG_0003.JPG", 1, 0);
  undated.objectCompressedSize = uint32_t(kPhotoBytes);
  const std::string away = download + ".away";

  enum class After { FileMovedAway, NoNamesKept };
  struct Case {
    const char* what;
    bool pastTheBound;
    After after;
    const PtpObjectInfoStruct* later;
  } cases[] = {
      {"past the bound, file moved away", true, After::FileMovedAway, &dated},
      {"pruned, file moved away", false, After::FileMovedAway, &undated},
      {"past the bound, no names kept, undated look-alike", true, After::NoNamesKept, &undated},
      {"pruned, no names kept, undated look-alike", false, After::NoNamesKept, &undated},
      {"pruned, no names kept, dated look-alike", false, After::NoNamesKept, &dated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    ASSERT_EQ(cacheStoreRecord(first), 1);
    ASSERT_TRUE(cacheStoreObject(first, bytes(photo('a'))));
    if (c.pastTheBound) {
      ASSERT_NO_FATAL_FAILURE(passTheBound(cache + "/IMG_0003.JPG.obj"));
    } else {
      ASSERT_NO_FATAL_FAILURE(prune("IMG_0003.JPG.obj"));
    }
    ASSERT_TRUE(exists(cache + "/Retired/IMG_0003.JPG.gone"));
    if (c.after == After::FileMovedAway) {
      ASSERT_EQ(::rename((download + "/IMG_0003.JPG").c_str(), (download + "/moved.JPG").c_str()), 0);
      relaunch();
      ASSERT_EQ(cacheStoreRecord(*c.later), 1);
      ASSERT_TRUE(cacheStoreObject(*c.later, bytes(photo('b'))));
      EXPECT_EQ(readText(download + "/IMG_0003.JPG"), photo('b')) << "the name stayed kept after its file left";
      EXPECT_FALSE(exists(download + "/IMG_0003_2.JPG"));
      EXPECT_EQ(objectOf(*c.later), "second photo");
      relaunch();
      EXPECT_EQ(objectOf(*c.later), "second photo");
      EXPECT_EQ(readText(download + "/moved.JPG"), photo('a'));
    } else {
      // As a build that kept no names left the folder, from the launch on.
      ASSERT_EQ(::truncate((cache + "/Retired/IMG_0003.JPG.gone").c_str(), 0), 0);
      relaunch();
      // Its record made while the folder was away: nothing told its entry the file is another's.
      ASSERT_EQ(::rename(download.c_str(), away.c_str()), 0);
      ASSERT_EQ(cacheStoreRecord(*c.later), 1);
      ASSERT_EQ(::rename(away.c_str(), download.c_str()), 0);
      // Nor did that build keep an identity for the look-alike's record: its read looks by name.
      size_t identities = 0;
      for (const std::string& f : list(cache))
        if (f.starts_with("IMG_0003.JPG") && f.ends_with(".saved") &&
            exists(cache + "/" + f.substr(0, f.size() - 6) + ".obj"))
          identities += ::unlink((cache + "/" + f).c_str()) == 0 ? 1 : 0;
      ASSERT_EQ(identities, 1u);
      relaunch();
      EXPECT_EQ(objectOf(*c.later), "(nothing)") << "a look-alike took the file on its length";
      ASSERT_TRUE(cacheStoreObject(*c.later, bytes(photo('b'))));
      EXPECT_EQ(objectOf(*c.later), "second photo");
      EXPECT_EQ(readText(download + "/IMG_0003.JPG"), photo('a'));
    }
    unloadAndEmpty();
  }
}

}  // namespace cache_trimmed_saved_file_test

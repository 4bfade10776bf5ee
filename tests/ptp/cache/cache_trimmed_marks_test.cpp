// A record that a launch lets go past the cache's bound keeps its stem from later photos, as
// a deleted one does: a session row marked as that entry ("copy" in handles.dat) finds
// nothing afterwards, never a later photo that its record cannot tell apart.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "tests/ptp/cache/cache_fixture.h"

namespace cache_trimmed_marks_test {

class CacheTrimmedMarks : public CacheTest {
 protected:
  // A new launch: the process's memory of marks and stems is gone, the folders stay.
  void relaunch() {
    cacheLoad(nullptr, nullptr);
    cacheClear();
    load();
  }

  static std::string thumbOf(PtpObjectInfoStruct r) {
    std::vector<uint8_t> out;
    return cacheReadThumb(r, out) == 1 ? std::string(out.begin(), out.end()) : "(nothing)";
  }
  // Which photo a read gives.
  static std::string objectOf(const PtpObjectInfoStruct& r) {
    std::vector<uint8_t> out;
    if (cacheReadObject(r, out) != 1) return "(nothing)";
    if (out == std::vector<uint8_t>(kPhotoBytes, 'a')) return "first body's photo";
    if (out == std::vector<uint8_t>(kPhotoBytes, 'b')) return "second body's photo";
    return "other bytes";
  }
  static constexpr size_t kPhotoBytes = 4000;

  // Records accessed long ago come first in the load's trim.
  void age(const std::string& recordFile, time_t secondsAgo) {
    const time_t then = ::time(nullptr) - secondsAgo;
    const timespec times[2] = {{then, 0}, {then - 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recordFile.c_str(), times, 0), 0) << recordFile;
  }
};

// Two bodies with one numbering and no capture dates: the second body's photo has the
// name, handle and size of the row's photo. The row's own entry was let go by the load
// (over the bound, the least recently used), and the row shows nothing rather than it.
TEST_F(CacheTrimmedMarks, ARowWhoseRecordTheLoadLetGoNeverShowsALaterLookAlike) {
  const std::string firstPhoto(kPhotoBytes, 'a'), secondPhoto(kPhotoBytes, 'b');
  PtpObjectInfoStruct first = record("IMG_0001.JPG", 5, 0);
  first.objectCompressedSize = uint32_t(firstPhoto.size());
  PtpObjectInfoStruct second = first;  // the second body's record: nothing tells them apart
  struct Case {
    const char* what;
    bool firstSaved;  // the row's photo was downloaded too
  } cases[] = {{"thumbnail only", false}, {"thumbnail and saved photo", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load();
    // The session: the first body's photo, and the row Load Session names it by.
    ASSERT_EQ(cacheStoreRecord(first), 1);
    ASSERT_EQ(cacheStoreThumb(first, bytes("first body's thumbnail")), 1);
    if (c.firstSaved) {
      ASSERT_TRUE(cacheStoreObject(first, bytes(firstPhoto)));
    }
    PtpObjectInfoStruct row{};
    ASSERT_EQ(cacheGetPhotoRecord(first, &row), 1);
    ASSERT_EQ(objectInfoPhotoMark(row), 1u);
    ASSERT_EQ(thumbOf(row), "first body's thumbnail");
    // A long shoot later, past the bound of records; the row's photo is the least recently used.
    for (size_t i = 0; i < cacheRecordLimit; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "LONG_%04zu.JPG", i);
      ASSERT_EQ(cacheStoreRecord(record(name, uint32_t(1000 + i), 2000 + i)), 1);
    }
    age(cache + "/IMG_0001.JPG.obj", 3600);

    relaunch();
    ASSERT_EQ(cacheCount(), cacheRecordLimit);
    EXPECT_EQ(thumbOf(row), "(nothing)");
    // The second body's photo comes, and is saved.
    ASSERT_EQ(cacheStoreRecord(second), 1);
    ASSERT_EQ(cacheStoreThumb(second, bytes("second body's thumbnail")), 1);
    ASSERT_TRUE(cacheStoreObject(second, bytes(secondPhoto)));
    EXPECT_EQ(thumbOf(second), "second body's thumbnail");
    EXPECT_EQ(objectOf(second), "second body's photo");

    EXPECT_EQ(thumbOf(row), "(nothing)") << "the row shows the later photo's thumbnail";
    EXPECT_EQ(objectOf(row), "(nothing)") << "the row opens the later photo";
    EXPECT_TRUE(cachePhotoEntries(row).empty());
    // And so at every later launch.
    relaunch();
    EXPECT_EQ(thumbOf(row), "(nothing)");
    EXPECT_EQ(objectOf(row), "(nothing)");
    EXPECT_EQ(thumbOf(second), "second body's thumbnail");
    EXPECT_EQ(objectOf(second), "second body's photo");
    unloadAndEmpty();
  }
}

}  // namespace cache_trimmed_marks_test
